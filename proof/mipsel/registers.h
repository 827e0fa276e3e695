// SPDX-License-Identifier: MIT
// mipsel's (o32) and mips64el's (n64) part of ../misbehaves.c: s0-s8 (and
// n64's gp), o32's $f20-$f30 or n64's $f24-$f31 and two words of the
// caller's frame (o32: past the 16-byte argument area it gives the callee;
// n64: at sp, as n64 gives no area) hold canaries across the call; a
// callee may change the caller-saved general registers, $f2 and $f4 and
// every FCC bit, and its gp is this program's (o32's gp is the caller's to
// set again after a call).
#include <stdint.h>
#include <stdio.h>
#include <string.h>

// What registers_call reads and writes: it loads kept, fkept and frame into
// the registers the caller keeps and the caller's frame words, calls f(x,
// mu), and stores them back, with the result.
struct call {
  function f;            // 0
  double x, mu, result;  // 8, 16, 24
  uint64_t fkept[8];     // 32: the kept f registers' bits
  uintptr_t kept[10];    // 96: s0-s7, s8, and (n64) gp
  uintptr_t frame[2];    // the caller's frame words the callee must not write
};
double registers_call(struct call* c);

#if _MIPS_SIM == _ABIO32
#define GENERAL 9
#define FKEPT 6
#define ALIGNMENT 8
static const char* const fkept_names[] = {"$f20", "$f22", "$f24", "$f26", "$f28", "$f30"};
__asm__(
    ".text\n.globl registers_call\n.ent registers_call\n.set noreorder\nregisters_call:\n"
    "addiu $sp,$sp,-128\nsw $31,124($sp)\nsw $4,120($sp)\n"
    "sw $16,84($sp)\nsw $17,88($sp)\nsw $18,92($sp)\nsw $19,96($sp)\nsw $20,100($sp)\n"
    "sw $21,104($sp)\nsw $22,108($sp)\nsw $23,112($sp)\nsw $30,116($sp)\n"
    "sdc1 $f20,32($sp)\nsdc1 $f22,40($sp)\nsdc1 $f24,48($sp)\nsdc1 $f26,56($sp)\n"
    "sdc1 $f28,64($sp)\nsdc1 $f30,72($sp)\n"
    "lw $8,136($4)\nsw $8,16($sp)\nlw $8,140($4)\nsw $8,20($sp)\n"
    "lw $16,96($4)\nlw $17,100($4)\nlw $18,104($4)\nlw $19,108($4)\nlw $20,112($4)\n"
    "lw $21,116($4)\nlw $22,120($4)\nlw $23,124($4)\nlw $30,128($4)\n"
    "ldc1 $f20,32($4)\nldc1 $f22,40($4)\nldc1 $f24,48($4)\nldc1 $f26,56($4)\n"
    "ldc1 $f28,64($4)\nldc1 $f30,72($4)\n"
    "lw $25,0($4)\nldc1 $f12,8($4)\nldc1 $f14,16($4)\njalr $25\nnop\n"
    "lw $4,120($sp)\nsdc1 $f0,24($4)\n"
    "sw $16,96($4)\nsw $17,100($4)\nsw $18,104($4)\nsw $19,108($4)\nsw $20,112($4)\n"
    "sw $21,116($4)\nsw $22,120($4)\nsw $23,124($4)\nsw $30,128($4)\n"
    "sdc1 $f20,32($4)\nsdc1 $f22,40($4)\nsdc1 $f24,48($4)\nsdc1 $f26,56($4)\n"
    "sdc1 $f28,64($4)\nsdc1 $f30,72($4)\n"
    "lw $8,16($sp)\nsw $8,136($4)\nlw $8,20($sp)\nsw $8,140($4)\n"
    "lw $16,84($sp)\nlw $17,88($sp)\nlw $18,92($sp)\nlw $19,96($sp)\nlw $20,100($sp)\n"
    "lw $21,104($sp)\nlw $22,108($sp)\nlw $23,112($sp)\nlw $30,116($sp)\n"
    "ldc1 $f20,32($sp)\nldc1 $f22,40($sp)\nldc1 $f24,48($sp)\nldc1 $f26,56($sp)\n"
    "ldc1 $f28,64($sp)\nldc1 $f30,72($sp)\n"
    "lw $31,124($sp)\njr $31\naddiu $sp,$sp,128\n.set reorder\n.end registers_call\n");
#define MOVE_TO_F "mtc1 $3,$f2\n mthc1 $3,$f2\n mtc1 $3,$f4\n mthc1 $3,$f4\n"
#else
#define GENERAL 10
#define FKEPT 8
#define ALIGNMENT 16
static const char* const fkept_names[] = {"$f24", "$f25", "$f26", "$f27",
                                          "$f28", "$f29", "$f30", "$f31"};
__asm__(
    ".text\n.globl registers_call\n.ent registers_call\n.set noreorder\nregisters_call:\n"
    "daddiu $sp,$sp,-192\nsd $31,184($sp)\nsd $4,176($sp)\n"
    "sd $16,96($sp)\nsd $17,104($sp)\nsd $18,112($sp)\nsd $19,120($sp)\nsd $20,128($sp)\n"
    "sd $21,136($sp)\nsd $22,144($sp)\nsd $23,152($sp)\nsd $30,160($sp)\nsd $28,168($sp)\n"
    "sdc1 $f24,32($sp)\nsdc1 $f25,40($sp)\nsdc1 $f26,48($sp)\nsdc1 $f27,56($sp)\n"
    "sdc1 $f28,64($sp)\nsdc1 $f29,72($sp)\nsdc1 $f30,80($sp)\nsdc1 $f31,88($sp)\n"
    "ld $12,176($4)\nsd $12,0($sp)\nld $12,184($4)\nsd $12,8($sp)\n"
    "ld $16,96($4)\nld $17,104($4)\nld $18,112($4)\nld $19,120($4)\nld $20,128($4)\n"
    "ld $21,136($4)\nld $22,144($4)\nld $23,152($4)\nld $30,160($4)\n"
    "ldc1 $f24,32($4)\nldc1 $f25,40($4)\nldc1 $f26,48($4)\nldc1 $f27,56($4)\n"
    "ldc1 $f28,64($4)\nldc1 $f29,72($4)\nldc1 $f30,80($4)\nldc1 $f31,88($4)\n"
    "ld $25,0($4)\nldc1 $f12,8($4)\nldc1 $f13,16($4)\njalr $25\nld $28,168($4)\n"
    "ld $4,176($sp)\nsdc1 $f0,24($4)\n"
    "sd $16,96($4)\nsd $17,104($4)\nsd $18,112($4)\nsd $19,120($4)\nsd $20,128($4)\n"
    "sd $21,136($4)\nsd $22,144($4)\nsd $23,152($4)\nsd $30,160($4)\nsd $28,168($4)\n"
    "sdc1 $f24,32($4)\nsdc1 $f25,40($4)\nsdc1 $f26,48($4)\nsdc1 $f27,56($4)\n"
    "sdc1 $f28,64($4)\nsdc1 $f29,72($4)\nsdc1 $f30,80($4)\nsdc1 $f31,88($4)\n"
    "ld $12,0($sp)\nsd $12,176($4)\nld $12,8($sp)\nsd $12,184($4)\n"
    "ld $16,96($sp)\nld $17,104($sp)\nld $18,112($sp)\nld $19,120($sp)\nld $20,128($sp)\n"
    "ld $21,136($sp)\nld $22,144($sp)\nld $23,152($sp)\nld $30,160($sp)\nld $28,168($sp)\n"
    "ldc1 $f24,32($sp)\nldc1 $f25,40($sp)\nldc1 $f26,48($sp)\nldc1 $f27,56($sp)\n"
    "ldc1 $f28,64($sp)\nldc1 $f29,72($sp)\nldc1 $f30,80($sp)\nldc1 $f31,88($sp)\n"
    "ld $31,184($sp)\njr $31\ndaddiu $sp,$sp,192\n.set reorder\n.end registers_call\n");
#define MOVE_TO_F "dmtc1 $3,$f2\n dmtc1 $3,$f4\n"
#endif

static const char* const kept_names[] = {"s0", "s1", "s2", "s3", "s4",
                                         "s5", "s6", "s7", "s8", "gp"};
// What the ABI lets a callee change: the caller-saved general registers,
// $f2 and $f4 (all ones: a NaN, so that every FCC bit compares false) and
// the FCC bits.
#define CLOBBER()                                                                                \
  __asm__ volatile(                                                                              \
      ".set push\n .set noat\n li $1,-1\n li $2,-1\n li $3,-1\n li $4,-1\n li $5,-1\n"           \
      " li $6,-1\n li $7,-1\n li $8,-1\n li $9,-1\n li $10,-1\n li $11,-1\n li $12,-1\n"         \
      " li $13,-1\n li $14,-1\n li $15,-1\n"                                                     \
      " li $24,-1\n" MOVE_TO_F                                                                   \
      " c.eq.d $fcc0,$f2,$f2\n c.eq.d $fcc1,$f2,$f2\n c.eq.d $fcc2,$f2,$f2\n"                    \
      " c.eq.d $fcc3,$f2,$f2\n c.eq.d $fcc4,$f2,$f2\n c.eq.d $fcc5,$f2,$f2\n"                    \
      " c.eq.d $fcc6,$f2,$f2\n c.eq.d $fcc7,$f2,$f2\n .set pop\n" ::                             \
          : "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9", "$10", "$11", "$12", "$13",    \
            "$14", "$15", "$24", "$f2", "$f3", "$f4", "$f5", "$fcc0", "$fcc1", "$fcc2", "$fcc3", \
            "$fcc4", "$fcc5", "$fcc6", "$fcc7")

#define KEPT (GENERAL + FKEPT + 2)
static uint64_t canary(size_t k) {
  if (k < GENERAL) return (uintptr_t)0x11111111u * (k + 1);
  return k < GENERAL + FKEPT ? 0x3ff1111111111111u + (k - GENERAL) : 0x0c0ffee0u;
}
#define KEPT_NAME
static const char* kept_name(size_t k, char* buffer) {
  if (k < GENERAL) return kept_names[k];
  if (k < GENERAL + FKEPT) return fkept_names[k - GENERAL];
  snprintf(buffer, 32, "frame word %zu", k - GENERAL - FKEPT);
  return buffer;
}
static double kept_call(function f, double x, double mu, uint64_t* kept) {
  struct call c = {f, x, mu, 0, {0}, {0}, {0}};
  for (size_t k = 0; k < GENERAL; k++) c.kept[k] = (uintptr_t)canary(k);
  for (size_t k = 0; k < FKEPT; k++) c.fkept[k] = canary(GENERAL + k);
  c.frame[0] = c.frame[1] = (uintptr_t)canary(KEPT - 1);
  registers_call(&c);
  for (size_t k = 0; k < GENERAL; k++) kept[k] = c.kept[k];
  for (size_t k = 0; k < FKEPT; k++) kept[GENERAL + k] = c.fkept[k];
  kept[KEPT - 2] = c.frame[0], kept[KEPT - 1] = c.frame[1];
  return c.result;
}
#define SP(sp) __asm__ volatile("move %0,$sp" : "=r"(sp))
