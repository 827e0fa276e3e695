# SPDX-License-Identifier: MIT
"""i386 (32-bit x86 with SSE2 arithmetic): the meaning of each instruction
the lifter models (I386), the machine state it keeps, and the lift of one
function. The SSE2 instructions mean what x86-64's table says (their
entries are x86_64/lift.py's own); what differs is the state around them.

The ABI (System V i386): x and mu arrive on the stack, at 4 and 12 above
the return address; the result leaves in the x87 register st(0), with the
x87 stack otherwise empty, as it must be at a call. libm's result arrives
the same way, with up to 64 significant bits; storing it to a double
(fstpl) rounds it to binary64 in the x87 control word's rounding mode.
The proof takes that store as what libm's double is (the header's
assumptions, the suite and machine.c all see exp's result so), and
assumes the x87 control word rounds in the C mode, as fesetround sets both
it and MXCSR; a function that returned libm's st(0) without that store
would hand its excess precision on, and the lift refuses it. The address
of the GOT comes from a call of a PC thunk (mov (%esp),%reg; ret), whose
two instructions are read as loaded, or from a call of the next
instruction and a pop (clang's); libm is called through its GOT slot, or
through its PLT entry, whose jump through the slot is read as loaded.
eax, ecx and edx are the caller's to lose; ebx, esi, edi, ebp and esp are
kept. test_prove.py runs cases.S, beside this file, through the cross
root's loader (this machine runs i386 code), with every entry of I386
exercised.

MinGW-w64's i686 DLL (a PE image, ../pe.py) is read under WIN32_ABI: its
code realigns its frame from a 4-byte aligned %esp, so each function is
lifted once for each value %esp may have modulo 16 at entry; it addresses
its constants absolutely, through base relocations of the instructions'
last four bytes; it calls MinGW-w64's own exp and expm1 directly. The
test of its wrong libraries is test_loader.py's WindowsDll32 (win32.S).
"""

import re

import core
from core import data
from lifting import (ONE, SIGN, LiftError, LoadError, bv, decoded, decoded_stub, instruction, isa,
                     is_snan, located, per_file, walk)

X86_64 = isa("x86-64")
NAME = "i386"
TARGET = "i386"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "objdump"
LLVM_OPTIONS = ()
FALLS_THROUGH = True
# Bytes of a PIC PLT entry: jmp *slot(%ebx), push $n, jmp to the PLT's head.
PLT_STUB = 16

# machine.c and replay.c pass doubles with SSE2 moves: x87 loads would
# quiet a signaling NaN on its way to the library.
MACHINE_FLAGS = ("-msse2", "-mfpmath=sse")
CALLER_SAVED = ("%eax", "%ecx", "%edx")
CALLEE_SAVED = ("%ebx", "%esi", "%edi", "%ebp")

# System V i386: x and mu are the caller's words at 4 and 12 above the
# return address, which the callee owns; a call of exp or expm1 gives its
# callee the 8 bytes of its argument at the call's %esp. The call pushed
# the return address onto a 16-byte aligned %esp. There is no red zone.
ABI = core.ABI(NAME, "%esp", arguments=(("stack", 4), ("stack", 12)), result="st(0)",
               caller_saved=CALLER_SAVED + X86_64.XMM[:8] + X86_64.FLAGS,
               callee_saved=CALLEE_SAVED, frame_pointer="%ebp", return_slot=(0, 4),
               red_zone=0, alignment=16, entry_sp=12, entry_areas=((4, 16),),
               call_areas=((0, 8),))
# The i686 Windows convention (MinGW-w64's DLLs): cdecl as above, but %esp
# is only 4-byte aligned at a call, and so at entry (a function that needs
# more realigns its own frame with `and $-16,%esp`); libm is MinGW-w64's
# own exp and expm1, linked into the DLL and called directly.
WIN32_ABI = core.ABI(NAME, "%esp", arguments=(("stack", 4), ("stack", 12)), result="st(0)",
                     caller_saved=CALLER_SAVED + X86_64.XMM[:8] + X86_64.FLAGS,
                     callee_saved=CALLEE_SAVED, frame_pointer="%ebp", return_slot=(0, 4),
                     red_zone=0, alignment=4, entry_sp=0, entry_areas=((4, 16),),
                     call_areas=((0, 8),))
# The convention of each loader the image may be read by (Image.convention),
# and what %esp may be modulo 16 at entry under it, which `and $-16,%esp`
# reads: a function is lifted once for each, and its paths must not differ.
ABIS = {"System V": ABI, "Windows": WIN32_ABI}
ENTRY_RESIDUES = {"System V": (12,), "Windows": (0, 4, 8, 12)}


def normal(text):
    """x86-64's normal form, and llvm-objdump's l suffix on the 32-bit
    general-register forms (calll, addl) dropped."""
    mnemonic, operands = X86_64.normal(text)
    if mnemonic == "wait":  # the same opcode, 9b, as GNU names it
        return "fwait", operands
    # An immediate is 32 bits: GNU prints and's mask as 0xfffffff0, llvm as -16.
    operands = ["$-0x%x" % (0x100000000 - int(o[1:], 16))
                if re.fullmatch(r"\$0x[89a-f][0-9a-f]{7}", o) else o for o in operands]
    if mnemonic.endswith("l") and mnemonic[:-1] in ("push", "pop", "call", "ret", "jmp", "mov",
                                                    "add", "sub", "lea", "and") and \
            not any(re.search(r"%[xy]mm", o) for o in operands):
        mnemonic = mnemonic[:-1]
    return mnemonic, operands


class State(X86_64.State):
    """The machine while one path is lifted: x86-64's state (the core's,
    xmm registers as pairs of halves), with 32-bit general registers that
    may hold an address in the image (from the PC thunk), the arguments in
    the caller's frame, and the x87 stack."""

    COPIED = X86_64.State.COPIED + ("x87",)
    GENERAL = CALLER_SAVED + CALLEE_SAVED
    WORD = 4
    REGISTER = r"%e[a-z]{2}"

    def __init__(self, ctx, image, x, mu, entry_residue):
        X86_64.State.__init__(self, ctx, image, x, mu, ABIS[image.convention], (
            (0, 4, ("return address",)), (4, 8, data(x)), (12, 8, data(core.MU))))
        self.x87 = []  # st(0) last: ("double", bits) or ("libm", call)
        self.entry_residue = entry_residue  # %esp at entry, modulo 16
        self.relocated = None  # the instruction's base relocation: (address, value)

    def memory(self, operand):
        """x86-64's operands, and an absolute address (i686 Windows code):
        one that a base relocation of the instruction's last four bytes
        writes, so that it points at the same byte of the image wherever
        the loader puts the DLL."""
        if re.fullmatch(r"0x[0-9a-f]+", operand):
            address = int(operand, 16)
            if self.relocated is None or self.relocated[1] != address:
                raise LiftError("an absolute address, 0x%x, that no base relocation of the "
                                "instruction writes: it would not move with the image" % address)
            self.relocated = None  # taken
            return "image", address
        return X86_64.State.memory(self, operand)

    def based(self, cell, reg, displacement):
        """("image", address) from an address the thunk gave, or the stack."""
        if cell[0] == "address":
            return "image", cell[1] + displacement
        return X86_64.State.based(self, cell, reg, displacement)

    def call(self, target, tail=False):
        """A call of libm through its GOT slot or its PLT entry, of a PC
        thunk, or of the next instruction; a tail call (jmp) passes its
        argument where its own x was."""
        m = re.fullmatch(r"\*(-?0x[0-9a-f]+)?\((%e[a-z]{2})\)", target)
        if m:
            self.call_through(m.group(1) or "0", m.group(2), tail)
            return
        name = self.direct_callee(target)
        if name is not None:  # a DLL's own exp or expm1, MinGW-w64's
            self.call_named(name, tail)
            return
        if self.image.convention == "Windows":
            raise LiftError("a call of %s: the functions may call only exp and expm1, in a DLL "
                            "MinGW-w64's own" % target)
        address = int(target.split()[0], 16)
        if address == self.next_pc and not tail:
            # clang's PC base: the call pushes the address of the next
            # instruction, which is where it goes, and a pop takes it.
            self.sp -= self.WORD
            self.store_cell(("stack", self.sp), ("address", address), self.WORD)
            return
        # A PLT entry's bytes, or a thunk's and what follows it, as far as
        # its segment goes.
        size = min(PLT_STUB, self.image.loaded_after(address)) or PLT_STUB
        gnu, llvm = decoded_stub(self.image.path, address, size, GNU_OBJDUMP, LLVM_OPTIONS)
        where = "the code at 0x%x" % address
        mnemonic, ops, after = instruction(gnu, llvm, address, where, normal)
        through = re.fullmatch(r"\*(-?0x[0-9a-f]+)?\((%e[a-z]{2})\)", ops[0]) if ops else None
        if mnemonic == "jmp" and through:
            # A PLT entry: its first instruction jumps through the GOT slot
            # with the caller's registers (%ebx the GOT's address, as the
            # ABI asks of a caller of the PLT) and the return address the
            # call pushed: the call's own, as if it went through the slot.
            self.call_through(through.group(1) or "0", through.group(2), tail)
            return
        last = instruction(gnu, llvm, after, "the code at 0x%x" % after, normal)
        if mnemonic != "mov" or ops[0] != "(%esp)" or ops[1] not in self.GENERAL \
                or last[0] != "ret" or tail:
            raise LiftError("a call of 0x%x, which is neither a PLT entry nor a PC thunk"
                            % address)
        # call __x86.get_pc_thunk.REG: REG = the return address.
        self.put(ops[1], ("address", self.next_pc))

    def call_through(self, displacement, reg, tail):
        """A call (or tail call) through the GOT word at DISPLACEMENT(REG),
        which must be exp's or expm1's slot."""
        kind, slot = self.memory("%s(%s)" % (displacement, reg))
        if kind != "image":
            raise LiftError("a call through the stack")
        try:
            name = self.image.slot_symbol(slot)
        except LoadError as e:
            raise LiftError(str(e)) from e
        self.call_named(name, tail)

    def call_named(self, name, tail):
        """A call (or tail call) of the libm function NAME."""
        if self.x87:
            raise LiftError("a call with the x87 stack not empty")
        argument = self.read("0x4(%esp)" if tail else "(%esp)", 8)[0]
        # libm returns its result in st(0).
        self.call_libm(name, argument, tail)
        self.x87 = [("libm", self.path.call)]

    def check_exit(self, where, target=None):
        """The core's checks, and one double on the x87 stack: the result."""
        X86_64.State.check_exit(self, where, target)
        if len(self.x87) != 1:
            raise LiftError("a return with %d values on the x87 stack, not 1" % len(self.x87))
        if self.x87[0][0] != "double":
            raise LiftError("a return of libm's st(0) as it came, with its excess precision: "
                            "it must be stored to a double first")
        return self.x87[0][1]


# The instructions the lifter models, under the rule x86_64/lift.py states.
# Operands are in AT&T order, source first.

def _integer(sign):  # add/sub $imm to %esp or to an address; the flags they write unknown
    def handler(state, ops):
        if not ops[0].startswith("$"):
            raise LiftError("only an immediate is modelled")
        amount = sign * int(ops[0][1:], 0)
        if ops[1] == "%esp":
            state.sp += amount
        elif ops[1] in state.GENERAL and state.get(ops[1])[0] == "address":
            state.put(ops[1], ("address", state.get(ops[1])[1] + amount))
        else:
            raise LiftError("only $imm to %esp or to an address is modelled")
        state.flags_unknown("an integer %s" % ("add" if sign > 0 else "sub"))
    return handler


def _move128(state, ops):  # movapd/movaps: 16 bytes between registers and the stack
    if X86_64.is_xmm(ops[1]):
        state.set_xmm(ops[1], tuple(state.read(ops[0], 16)))
        return
    lo, hi = state.xmm(ops[0])
    kind, where = state.memory(ops[1])
    if kind != "stack":
        raise LiftError("a 16-byte store outside the stack")
    state.store_cell(("stack", where), data(lo))
    state.store_cell(("stack", where + 8), data(hi))


def _never_signaling(term):
    """Whether the double TERM cannot be a signaling NaN: an arithmetic
    operation's result (its NaN is quiet), libm's double (fstpl's store,
    which quiets a NaN), either with its sign flipped, or a constant that
    is none."""
    flipped = re.fullmatch(r"\(bvxor (.+) %s\)" % re.escape(bv(SIGN)), term)
    term = flipped.group(1) if flipped else term
    if re.fullmatch(r"#x[0-9a-f]{16}", term):
        bits = int(term[2:], 16)
        return not ((bits >> 52) & 0x7FF == 0x7FF and not bits >> 51 & 1 and bits & (2**51 - 1))
    return re.fullmatch(r"(div|mul|add|sub)_\d+|\(libm_(exp|expm1) \S+\)", term) is not None


def _fload(kind):
    """fldl, fldz, fld1. An x87 load of a signaling NaN quiets it and raises
    invalid: where the double may be one, the load is an operation of the
    path, which the sign test and the division's flags count with theirs.
    The library loads only doubles that cannot be (its results)."""
    def handler(state, ops):
        if kind == "memory":
            value = state.read(ops[0], 8)[0]
            if not _never_signaling(value):
                signaling = is_snan(value)
                state.path.record("x87 load", True, signaling)
                value = "(ite %s (bvor %s %s) %s)" % (signaling, value, bv(1 << 51), value)
            state.x87.append(("double", value))
        else:
            state.x87.append(("double", bv({"zero": 0, "one": ONE}[kind])))
    return handler


def _fstpl(state, ops):
    """The top of the x87 stack stored as a double, and popped: a double
    loaded there exactly as it was; libm's st(0) rounded to binary64 in the
    x87 mode, which is what the assumptions call libm's result."""
    if not state.x87:
        raise LiftError("a store from an empty x87 stack")
    kind, value = state.x87.pop()
    state.store(ops[0], value if kind == "double" else value[2])


def _align(state, ops):
    """and $-16,%esp: the frame realigned, by what %esp is modulo 16 at
    entry (the lift's); the flags it writes are not computed."""
    if len(ops) != 2 or ops[1] != "%esp" or not ops[0].startswith("$") or \
            int(ops[0][1:], 0) & 0xFFFFFFFF != 0xFFFFFFF0:
        raise LiftError("and is modelled only as and $-16,%esp")
    state.sp -= (state.entry_residue + state.sp) % 16
    state.flags_unknown("an integer and")


def _fwait(state, ops):
    """fwait traps only on a pending x87 exception that the control word
    unmasks; the proof, which models flags raised and not traps taken,
    takes every exception masked, so it changes nothing."""
    del state, ops


I386 = {name: X86_64.X86[name] for name in (
    "nop", "xchg", "pxor", "xorpd", "andpd", "movq", "movsd", "ucomisd", "comisd", "divsd",
    "mulsd", "addsd", "subsd", "ja", "jae", "jb", "jbe", "je", "jne", "jp", "jnp")}
I386.update({"endbr32": X86_64.X86["endbr64"], "movapd": _move128, "movaps": _move128,
             "sub": _integer(-1), "add": _integer(+1), "push": X86_64.X86["push"],
             "pop": X86_64.X86["pop"],
             "fldl": _fload("memory"), "fldz": _fload("zero"), "fld1": _fload("one"),
             "fstpl": _fstpl, "fwait": _fwait, "and": _align, "mov": X86_64.X86["mov"],
             "leave": X86_64.X86["leave"]})
# The faults test_prove.py plants in control.S, beside this file, under
# the rule x86_64/lift.py states.
WRONG_LIBRARIES = (
    ("flags_clobbered", "Q", "a read of %cf, which holds nothing the lifter knows: set by an "
     "integer"),
    ("flags_across_call", "P", "a read of %cf, which holds nothing the lifter knows: clobbered "
     "by expm1"),
    ("return_address_store", "Q", "the byte at +0 is outside the function's frame"),
    ("partial_overlap", "P", "a load of 4 bytes from the stack at -4, which the lifter does "
     "not know"),
    ("callee_saved_changed", "Q", "%ebx, which the caller keeps, is changed"),
    ("caller_saved_after_call", "P", "a read of %ecx, which holds nothing the lifter knows: "
     "clobbered by expm1"),
    ("misaligned_call", "P", "a call with %esp at -32 from its value at entry: the ABI wants it "
     "16-byte aligned"),
    ("stack_off_at_exit", "P", "%esp is -4 bytes off at"),
    ("writable_constant", "Q", "writable segment"),
    ("sign_lost", "P", None),
    ("plt_without_got", "Q", "is written by 0 relocation(s), not by one GLOB_DAT or JUMP_SLOT"),
)
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _relocation(state, mnemonic, ops, pc):
    """The base relocation that writes the instruction at PC, which must be
    its last four bytes (an absolute address's, as x86 encodes one with no
    immediate after it) and name an operand; None where there is none."""
    relocations = state.image.written_by_relocation(pc, state.next_pc - pc)
    if not relocations:
        return None
    value = state.image.word_at(state.next_pc - 4) if relocations[0][:2] == (
        state.next_pc - 4, 4) else None
    if len(relocations) != 1 or value is None or "0x%x" % value not in ops:
        raise LiftError("a base relocation writes the bytes of '%s %s' at 0x%x: only an "
                        "absolute address operand, the instruction's last four bytes, is "
                        "modelled" % (mnemonic, ",".join(ops), relocations[0][0]))
    return state.next_pc - 4, value


def _step(state, mnemonic, ops, where, pc):
    state.relocated = _relocation(state, mnemonic, ops, pc)
    outcome = _run(state, mnemonic, ops, where)
    if state.relocated is not None:
        raise LiftError("a base relocation writes the address 0x%x into '%s %s', which no "
                        "operand the lift reads is" % (state.relocated[1], mnemonic,
                                                      ",".join(ops)))
    return outcome


def _run(state, mnemonic, ops, where):
    if mnemonic == "ret":
        state.path.result = state.check_exit(where)
        return "exit"
    if mnemonic == "jmp":
        if ops[0].startswith("*") or state.direct_callee(ops[0]) is not None:
            # a tail call (through the GOT, or of a DLL's own exp or
            # expm1): libm's st(0) goes to the caller as it is
            state.call(ops[0], tail=True)
            state.path.result = state.check_exit(where)
            return "exit"
        state.path.jumps += 1
        return int(ops[0].split()[0], 16)
    if mnemonic == "call":
        state.call(ops[0])
    elif mnemonic in I386:
        I386[mnemonic](state, ops)
        EXERCISED.add(mnemonic)
    else:
        raise LiftError("the lifter does not model it")
    return None


def _lifted(ctx, path, function, x, mu, residue):
    """The paths through FUNCTION of the file at PATH with %esp at RESIDUE
    modulo 16 at entry."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    fetched = {}

    def fetch(pc, where):
        fetched["pc"] = pc
        return instruction(gnu, llvm, pc, where, normal)

    return walk(State(ctx, image, x, mu, residue), entry, fetch,
                lambda state, mnemonic, ops, where: _step(state, mnemonic, ops, where,
                                                          fetched["pc"]), function)


@per_file
def _alike_at_every_residue(path, function, context):
    """Whether FUNCTION of the file at PATH does the same wherever the
    caller's stack is 16-byte aligned: its paths lifted for each value %esp
    may have modulo 16 at entry, each from a fresh CONTEXT (a class), and
    compared. Once per file: the residue moves the frame, not the terms."""
    residues = ENTRY_RESIDUES[located(path, function)[0].convention]
    lifts = [(r, [vars(p) for p in _lifted(context("RNE"), path, function, "x", "mu", r)])
             for r in residues]
    for residue, paths in lifts[1:]:
        if paths != lifts[0][1]:
            raise LiftError("%s's paths with %%esp at %d modulo 16 at entry are not its paths "
                            "with %%esp at %d: what it does depends on where the caller's "
                            "stack is aligned" % (function, residue, lifts[0][0]))
    return lifts[0][0]


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the i386 file at PATH, as loaded, the
    same for each value %esp may have modulo 16 at entry."""
    paths = _lifted(ctx, path, function, x, mu, _alike_at_every_residue(path, function,
                                                                         type(ctx)))
    # mu arrives in memory, and the compilers load it before the sign test;
    # a path reads mu where its operations, its call or its result depend
    # on it.
    for p in paths:
        terms = " ".join(p.invalid + p.divide_by_zero + [p.result] + list(p.call or ()))
        p.reads_mu = re.search(r"(?<![\w])%s(?![\w])" % re.escape(mu), terms) is not None
    return paths
