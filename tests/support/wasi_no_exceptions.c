/* SPDX-License-Identifier: MIT */
/*
 * WASI's C++ runtime has no exceptions, but GoogleTest's library is built
 * with them (it adds -fexceptions) and refers to the two entry points of a
 * throw. The tests are built without exceptions and GoogleTest throws only
 * where it is asked to (--gtest_throw_on_failure): a throw here aborts.
 */
#include <stdio.h>
#include <stdlib.h>

void* __cxa_allocate_exception(size_t size);
void __cxa_throw(void* exception, void* type, void (*destructor)(void*));

void* __cxa_allocate_exception(size_t size) {
  (void)size;
  fputs("a C++ exception was thrown, and this platform has none\n", stderr);
  abort();
}

void __cxa_throw(void* exception, void* type, void (*destructor)(void*)) {
  (void)exception;
  (void)type;
  (void)destructor;
  abort();
}
