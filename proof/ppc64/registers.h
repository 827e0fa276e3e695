// SPDX-License-Identifier: MIT
// ELFv1's part of ../misbehaves.c is ELFv2's file, which has both.
#include "../ppc64el/registers.h"
