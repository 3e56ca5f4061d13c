/* The library's version, as UnlhaGetVersion() reports it: version times 100. */
#ifndef UNLHA_VERSION_H
#define UNLHA_VERSION_H

#define UNLHA_VERSION 100 /* 1.00 */
#define UNLHA_VERSION_TEXT "1.00"

#endif
