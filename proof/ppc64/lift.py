# SPDX-License-Identifier: MIT
"""ppc64 (64-bit POWER, big-endian, ELFv1): what differs from ppc64el,
whose table (PPC64EL), decoders' normal form and state this lifter takes
as they are.

The ABI (ELFv1): a function's symbol is its descriptor in .opd, whose
words are its entry and its TOC (loaded.py reads them as loaded); the
caller loads the TOC into r2 before it calls, so at entry r2 holds it
and r12 nothing. -fno-plt's call goes through a TOC word that holds the
callee's descriptor's address: the code loads the callee's entry into
CTR and its TOC into r2 from the descriptor, and at the call r2 must be
that TOC. The frame header is 48 bytes: the CR save word at 8 and the LR
save doubleword at 16 are the callee's, the TOC save doubleword at 40 is
its owner's; the 64-byte parameter save area above it, at 48, is the
callee's too (ELFv1 always provides it), so a frame that calls is 112
bytes at least. The registers, what a call keeps and the 288-byte
protected zone below r1 are ELFv2's. test_prove.py runs cases.S
(ppc64el's cases in ELFv1) under qemu-user, and control.S's faults.
"""

import core
from lifting import LiftError, decoded, instruction, isa, walk

PPC64EL = isa("ppc64el")
NAME = "ppc64"
TARGET = "ppc64"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "powerpc64-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=powerpc64-linux-gnu",)
FALLS_THROUGH = True

CALLEE_AREAS = ((8, 4), (16, 8), (48, 64))
ABI = core.ABI(NAME, "r1", arguments=PPC64EL.ABI.arguments, result=PPC64EL.ABI.result,
               caller_saved=PPC64EL.ABI.caller_saved, callee_saved=PPC64EL.ABI.callee_saved,
               link="lr", red_zone=PPC64EL.ABI.red_zone, alignment=PPC64EL.ABI.alignment,
               entry_areas=CALLEE_AREAS, call_areas=CALLEE_AREAS)
PPC64 = PPC64EL.PPC64EL  # an instruction means the same in either byte order

# The faults test_prove.py plants in control.S (ppc64el's, in ELFv1).
WRONG_LIBRARIES = (
    ("cr_across_call", "P", "a read of cr0, which holds nothing the lifter knows: clobbered "
     "by expm1"),
    ("lr_slot", "P", "is not to the caller (it goes to the address"),
    ("own_lr_save", "P", "a load of 8 bytes from the stack at -112, which the lifter does not "
     "know"),
    ("partial_overlap", "P", "a load of 8 bytes from the stack at -16, which the lifter does "
     "not know: they are not one cell"),
    ("kept_gpr", "P", "r31, which the caller keeps, is changed"),
    ("kept_fpr", "P", "f14, which the caller keeps, is changed"),
    ("kept_cr", "P", "cr2, which the caller keeps, is changed"),
    ("caller_gpr", "P", "a read of r0, which holds nothing the lifter knows: clobbered by expm1"),
    ("caller_fpr", "P", "a read of f0, which holds nothing the lifter knows: clobbered by expm1"),
    ("caller_frame", "P", "a store of 8 bytes at +40 from r1 at entry: the byte at +40 is "
     "outside the function's frame"),
    ("callee_toc", "P", "a call of expm1 with r2 holding the address"),
    ("fpscr", "Q", "'mtfsfi 7,1' at vmq_cdf_exponential_Q+0x50: the lifter does not model it"),
    ("writable_constant", "Q", "writable segment"),
    ("sign_lost", "P", None),
)


class State(PPC64EL.State):
    """ppc64el's state, entered with r2 the TOC of the function's
    descriptor; a TOC word bound to a function holds its descriptor."""

    EXERCISED = set()

    def __init__(self, ctx, image, entry, x, mu, toc):
        PPC64EL.State.__init__(self, ctx, image, entry, x, mu, ABI)
        self.put("r12", core.entry("r12"))
        self.put("r2", ("address", toc))

    def load8(self, operand):
        """A descriptor's entry (at 0) or TOC (at 8); or what ppc64el loads,
        but that a GOT word bound to a function holds its descriptor."""
        base, offset = self.address(operand)
        if base[0] == "descriptor":
            if offset not in (0, 8):
                raise LiftError("a load of the word at %d of %s's descriptor: only its entry "
                                "(0) and its TOC (8) are modelled" % (offset, base[1]))
            return ("function", base[1]) if offset == 0 else ("toc", base[1])
        cell = PPC64EL.State.load8(self, operand)
        return ("descriptor", cell[1]) if base[0] == "address" and cell[0] == "function" else cell

    def call(self, cell, tail):
        """ELFv1: the callee runs with its own TOC in r2."""
        if cell[0] == "function" and self.regs.get("r2") != ("toc", cell[1]):
            raise LiftError("a call of %s with r2 holding %s, not the TOC of its descriptor"
                            % (cell[1], core.describe(self.regs.get("r2"))))
        return PPC64EL.State.call(self, cell, tail)


EXERCISED = State.EXERCISED


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the ppc64 file at PATH, as loaded,
    entered where its descriptor says, with its TOC."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    state = State(ctx, image, entry, x, mu, image.toc[function])
    return walk(state, entry, lambda pc, where: instruction(gnu, llvm, pc, where, PPC64EL.normal),
                PPC64EL._step, function)
