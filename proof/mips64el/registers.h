// SPDX-License-Identifier: MIT
// n64's part of ../misbehaves.c is o32's file, which has both.
#include "../mipsel/registers.h"
