// SPDX-License-Identifier: MIT
// armel's part of ../misbehaves.c is armhf's file, which has both.
#include "../armhf/registers.h"
