#include <cstdio>

#include "shell/app_info.h"

int main()
{
    std::printf("%s %s\n", renzoku::kMainCaption, renzoku::kVersionText);
    return 0;
}
