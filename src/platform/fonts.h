// Font names the program is designed with that this system does not have.
#pragma once

namespace renzoku::platform {

// Maps "ＭＳ 明朝" (and its other spellings) to the IPA Mincho faces and "ＭＳ ゴシック"
// to IPA Gothic, so that windows designed with them look as designed.
void installFontSubstitutions();

} // namespace renzoku::platform
