# SPDX-License-Identifier: MIT
"""powerpc (32-bit POWER, big-endian, the SysV ABI): what differs from
ppc64el, whose floating-point, CR and branch entries, decoders' normal
form and state this lifter takes as they are.

The ABI (SysV, as Linux uses it): x and mu arrive in f1 and f2, the
result leaves in f1, the return address is in the link register.
r14-r31, f14-f31 and cr2-cr4 are the caller's; r0, r3-r12, f0-f13, the
other CR fields, CTR and LR a call may change; r2 (the thread pointer)
and r13 (the small-data anchor) are no one's to change, so a write of
either refuses. There is no red zone. The frame header is 8 bytes: the
back chain at 0 and the LR save word at 4, which is the callee's: the
function saves its return address at 4 in its caller's frame, and a frame
that calls gives its own LR save word away. sp is 16-byte aligned at a
call. A register is 32 bits, so a stack cell of a general register is a
word (stw, lwz, stwu); an f register's is a doubleword (stfd, lfd).

Position-independent code (-fPIC) finds its data through r30: bcl 20,31
to the next instruction puts that instruction's address in LR, and
addis/addi add the distance to .got2, whose words the loader writes by
R_PPC_RELATIVE with the addresses of the constants (a load of one gives
the address: loaded.Image.relocated_address). -fno-plt's call of libm
loads the function's address from its .plt word, bound by JMP_SLOT at
load (-z now), into CTR and calls with bctrl. The rounding mode is
FPSCR.RN, as on ppc64el. test_prove.py runs cases.S, beside this file,
under qemu-user, with every entry of POWERPC exercised, and the faults of
control.S (WRONG_LIBRARIES).
"""

import re

import core
from lifting import (LiftError, LoadError, decoded, instruction, isa, modelled, split_instruction,
                     walk)

PPC64EL = isa("ppc64el")
NAME = "powerpc"
TARGET = "powerpc"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "powerpc-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=powerpc-linux-gnu",)
FALLS_THROUGH = True
# glibc's fegetround reads FPSCR.RN with mffsl (ISA 3.0; an older CPU
# runs it as mffs), which qemu-user's 32-bit PowerPC CPUs refuse as an
# illegal instruction: machine.c reads the mode from two sums instead.
MACHINE_FLAGS = ("-DVMQ_MODE_BY_SUMS",)

RESERVED = ("r2", "r13")  # the thread pointer and the small-data anchor
GPRS = ("r0",) + tuple("r%d" % n for n in range(3, 13)) + tuple("r%d" % n for n in range(14, 32))
FPRS = tuple("f%d" % n for n in range(32))
FIELDS = tuple("cr%d" % n for n in range(8))
KEPT = tuple("r%d" % n for n in range(14, 32)) + FPRS[14:] + ("cr2", "cr3", "cr4")
LR_SAVE = ((4, 4),)  # the caller's LR save word, the callee's to write

ABI = core.ABI(NAME, "r1", arguments=("f1", "f2"), result="f1",
               caller_saved=tuple(r for r in GPRS + FPRS + FIELDS if r not in KEPT) + ("ctr",),
               callee_saved=KEPT, link="lr", red_zone=0, alignment=16,
               entry_areas=LR_SAVE, call_areas=LR_SAVE)


def normal(text):
    """ppc64el's normal form, and bcl's: its BI operand a number (GNU
    prints 4*cr7+so, llvm 31) and its target in hex."""
    mnemonic, operands = split_instruction(re.sub(r"\s*<[^>]*>", "", text.split("#")[0]).strip())
    if mnemonic != "bcl" or len(operands) != 3:
        return PPC64EL.normal(text)
    return mnemonic, ["0x%x" % int(operands[0], 0), "0x%x" % PPC64EL.cr_bit(operands[1]),
                      "0x%x" % int(operands[2].replace("0x", ""), 16)]


class State(PPC64EL.State):
    """ppc64el's state with SysV's ABI: r12 holds nothing at entry, r2 and
    r13 are not written, and a general register's stack cell is a word."""

    EXERCISED = set()

    def __init__(self, ctx, image, entry, x, mu):
        PPC64EL.State.__init__(self, ctx, image, entry, x, mu, ABI)
        self.put("r12", core.entry("r12"))  # SysV enters with no address in r12

    def gpr(self, reg):
        if reg in RESERVED:
            raise LiftError("a read of %s, which SysV reserves" % reg)
        return PPC64EL.State.gpr(self, reg)

    def set_gpr(self, reg, cell):
        if reg in RESERVED:
            raise LiftError("a write to %s, which SysV reserves (no function may change it)"
                            % reg)
        PPC64EL.State.set_gpr(self, reg, cell)

    def load4(self, operand):
        """The word at OPERAND: a stack cell, the function a .plt or .got
        word is bound to, or the address a .got2 word holds once loaded."""
        base, offset = self.address(operand)
        if base[0] == "frame":
            return self.load(base, offset, 4)
        if base[0] != "address":
            raise LiftError("a load through %s, which holds no address the lifter knows"
                            % core.describe(base))
        where = base[1] + offset
        try:
            return ("function", self.image.slot_symbol(where))
        except LoadError as bound:
            try:
                return ("address", self.image.relocated_address(where))
            except LoadError as relocated:
                raise LiftError("a load of the word at 0x%x, which holds no address the "
                                "lifter knows: %s; %s" % (where, bound, relocated)) from None

    def store4(self, operand, cell):
        base, offset = self.address(operand)
        self.store(base, offset, 4, cell)


# The entries SysV's code needs beyond ppc64el's, under the rule
# x86_64/lift.py states; the 64-bit ones (ld, std, stdu) and VSX's xxlxor
# are not 32-bit PowerPC's.

def _lwz(state, ops):
    state.set_gpr(ops[0], state.load4(ops[1]))


def _stw(state, ops):
    state.store4(ops[1], state.gpr(ops[0]))


def _stwu(state, ops):
    """stwu r1,-N(r1): the frame's allocation, the back chain (r1 before)
    stored at the new r1, which is the function's own once r1 is there (no
    red zone: below r1 it is no one's)."""
    base, offset = state.address(ops[1])
    if ops[0] != "r1" or base[0] != "frame":
        raise LiftError("stwu is modelled only as the frame's allocation")
    chain = ("frame", state.sp)
    state.set_sp(("frame", base[1] + offset))
    state.store_at(state.sp, 4, chain)


SHARED = ("nop", "ori", "fcmpu", "fcmpo", "fmr", "fneg", "fdiv", "fmul", "fadd", "fsub", "addi",
          "addis", "mr", "mflr", "mtlr", "mtctr", "lfd", "stfd", "cror", "crnor", "crand",
          "crandc", "crorc", "crnot") + tuple(PPC64EL.BRANCHES)
POWERPC = {name: PPC64EL.PPC64EL[name] for name in SHARED}
POWERPC.update({"lwz": _lwz, "stw": _stw, "stwu": _stwu})
EXERCISED = State.EXERCISED

# The faults test_prove.py plants in control.S, beside this file (each
# built with -DWRONG_<NAME>): (name, the function it is in, the words the
# lift refuses it with, or None where the proof must refute it); each
# must misbehave when ../misbehaves.c calls it as a caller would.
WRONG_LIBRARIES = (
    ("kept_gpr", "P", "r31, which the caller keeps, is changed"),
    ("kept_fpr", "P", "f14, which the caller keeps, is changed"),
    ("kept_cr", "P", "cr2, which the caller keeps, is changed"),
    ("cr_across_call", "P", "a read of cr0, which holds nothing the lifter knows: clobbered "
     "by expm1"),
    ("lr_slot", "P", "is not to the caller (it goes to the address"),
    ("caller_frame", "P", "a store of 4 bytes at +0 from r1 at entry: the byte at +0 is "
     "outside the function's frame"),
    ("own_lr_save", "P", "'lwz r0,4(r1)' at vmq_cdf_exponential_P+0x4c: a load of 4 bytes "
     "from the stack at -28, which the lifter does not know"),
    ("caller_gpr", "P", "a read of r9, which holds nothing the lifter knows: clobbered by "
     "expm1"),
    ("caller_fpr", "P", "a read of f0, which holds nothing the lifter knows: clobbered by "
     "expm1"),
    ("thread_pointer", "P", "a write to r2, which SysV reserves"),
    ("fpscr", "Q", "'mtfsfi 7,1' at vmq_cdf_exponential_Q+0x5c: the lifter does not model it"),
    ("writable_constant", "Q", "in a writable segment"),
    ("misaligned_call", "P", "a call with r1 at -40 from its value at entry: the ABI wants it "
     "16-byte aligned"),
    ("partial_overlap", "P", "'lwz r30,24(r1)' at vmq_cdf_exponential_P+0x54: a load of 4 "
     "bytes from the stack at -8, which the lifter does not know: they are not one cell"),
    ("sign_lost", "P", None),
)


def _step(state, mnemonic, ops, where):
    mnemonic = mnemonic.rstrip("+-")  # a branch's prediction hint
    if mnemonic == "bcl":
        # bcl 20,31 to the next instruction: its address in LR, the PIC
        # code's way to know where it runs; any other bcl is a call.
        if ops[0] != "20" or PPC64EL.cr_bit(ops[1]) != 31 or \
                int(ops[2].split()[0], 16) != state.next_pc:
            raise LiftError("bcl is modelled only as bcl 20,31 to the next instruction")
        state.put("lr", ("address", state.next_pc))
        return None
    if mnemonic in ("blr", "bctr", "bctrl", "b"):
        return PPC64EL._step(state, mnemonic, ops, where)
    return modelled(POWERPC, state.EXERCISED, state, mnemonic, ops)


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the powerpc file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    return walk(State(ctx, image, entry, x, mu), entry,
                lambda pc, where: instruction(gnu, llvm, pc, where, normal), _step, function)
