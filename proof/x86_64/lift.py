# SPDX-License-Identifier: MIT
"""x86-64: the meaning of each instruction the lifter models (X86), the
machine state it keeps, and the lift of one function.

The ABI (System V): x and mu arrive in %xmm0 and %xmm1, the result leaves
in %xmm0; the rounding mode is MXCSR.RC, and MXCSR's flush-to-zero and
denormals-are-zero are assumed clear (the header names them as the
caller's modes). test_prove.py runs cases.S, beside this file, which
executes every entry of X86, and compares each lift with the machine.
"""

import re
import struct

import core
from core import data, unknown
from lifting import (LiftError, LoadError, arithmetic, bv, compare, decoded, fp, instruction,
                     split_instruction, walk)

NAME = "x86-64"
GNU_OBJDUMP = "objdump"
LLVM_OPTIONS = ()
# The layout the source asks for: the path that calls libm falls through.
FALLS_THROUGH = True

# The instructions the lifter models, and the rule the table follows: an
# entry gives everything its instruction changes in the state the lifter
# keeps (xmm registers, the general registers, the status flags, %rsp, the
# stack frame, the floating-point operations run with the flags each
# raises) or it raises LiftError. Status flags that an instruction writes
# but the lifter does not compute (integer arithmetic, a call) are marked
# unknown, so that no jump can test them. Operands are in AT&T order,
# source first; the VEX forms (v...) name the destination last and read
# their first source second. test_prove.py compares each entry with the
# machine and fails on an entry that no case exercises.

CALLER_SAVED = ("%rax", "%rcx", "%rdx", "%rsi", "%rdi", "%r8", "%r9", "%r10", "%r11")
CALLEE_SAVED = ("%rbx", "%rbp", "%r12", "%r13", "%r14", "%r15")
XMM = tuple("%%xmm%d" % n for n in range(16))
# The status flags the comparisons set, as three registers.
FLAGS = ("%cf", "%zf", "%pf")

# System V AMD64: every xmm register is the callee's to change; the call
# pushed the return address, so %rsp is 8 off a multiple of 16 at entry;
# a signal handler leaves the 128 bytes below %rsp alone.
ABI = core.ABI(NAME, "%rsp", arguments=("%xmm0", "%xmm1"), result="%xmm0",
               caller_saved=CALLER_SAVED + XMM + FLAGS, callee_saved=CALLEE_SAVED,
               frame_pointer="%rbp", return_slot=(0, 8), red_zone=128, alignment=16,
               entry_sp=8)

# Win64 (MinGW-w64's DLLs): %rdi, %rsi and %xmm6-%xmm15 (all 128 bits)
# are the caller's too; the caller gives the callee the 32 bytes above
# the return address (the home area of the four register arguments),
# which the callee may write, so a call needs them in the function's own
# frame and has them clobbered; no red zone (an exception or an APC may
# write below %rsp at any time).
WIN64_CALLER_SAVED = ("%rax", "%rcx", "%rdx", "%r8", "%r9", "%r10", "%r11")
WIN64_CALLEE_SAVED = ("%rbx", "%rbp", "%rdi", "%rsi", "%r12", "%r13", "%r14", "%r15")
WIN64_ABI = core.ABI(NAME, "%rsp", arguments=("%xmm0", "%xmm1"), result="%xmm0",
                     caller_saved=WIN64_CALLER_SAVED + XMM[:6] + FLAGS,
                     callee_saved=WIN64_CALLEE_SAVED + XMM[6:], frame_pointer="%rbp",
                     return_slot=(0, 8), red_zone=0, alignment=16, entry_sp=8,
                     entry_areas=((8, 32),), call_areas=((0, 32),))
# The convention of each loader the image may be read by (Image.convention).
ABIS = {"System V": ABI, "Windows": WIN64_ABI}


def _nothing(state, ops):
    del state, ops


def _bitwise(op, vex=False):
    def handler(state, ops):
        src, first, dst = (ops[0], ops[1], ops[2]) if vex else (ops[0], ops[1], ops[1])
        if src == first and is_xmm(src) and op == "bvxor":  # the idiom for zero
            state.set_xmm(dst, (bv(0), bv(0)))
        else:
            state.set_xmm(dst, tuple("(%s %s %s)" % (op, d, s)
                                     for d, s in zip(state.xmm(first), state.read(src, 16))))
    return handler


def _move128(state, ops):
    """A 16-byte move. To or from the stack the register's whole cell moves
    (a callee-saved xmm register's save and restore, Win64's %xmm6); any
    other load takes its two words."""
    src, dst = ops
    if not is_xmm(dst):
        if not is_xmm(src):
            raise LiftError("a 16-byte move between memory operands")
        state.store_cell(dst, state.get(src), 16)
        return
    if not is_xmm(src):
        kind, where = state.memory(src)
        stored = state.stack.get(where) if kind == "stack" else None
        if stored is not None and stored[0] == 16:
            state.put(dst, state.load_at(where, 16))
            return
    state.set_xmm(dst, tuple(state.read(src, 16)))


def _movq(state, ops):  # movq/vmovq: the low 64 bits, the upper half cleared
    src, dst = ops
    if not is_xmm(dst):
        state.store(dst, state.read(src, 8)[0])
    else:
        state.set_xmm(dst, (state.read(src, 8)[0], bv(0)))


def _movsd(state, ops):  # movsd: a load clears the upper half, a register move keeps it
    src, dst = ops
    if not is_xmm(dst):
        state.store(dst, state.xmm(src)[0])
    elif is_xmm(src):
        state.set_xmm(dst, (state.xmm(src)[0], state.upper(dst)))
    else:
        state.set_xmm(dst, (state.read(src, 8)[0], bv(0)))


def _vmovsd(state, ops):  # vmovsd: two operands as movsd's load or store, three merge
    if len(ops) == 2:
        if is_xmm(ops[0]) and is_xmm(ops[1]):
            raise LiftError("vmovsd between registers takes three operands")
        _movsd(state, ops)
    else:
        state.set_xmm(ops[2], (state.xmm(ops[0])[0], state.xmm(ops[1])[1]))


def _compare(quiet):  # ucomisd/comisd: flags of dst compared with src
    def handler(state, ops):
        unordered, less, equal = compare(state.path, state.xmm(ops[1])[0],
                                         state.read(ops[0], 8)[0], quiet)
        state.put("%zf", data("(or %s %s)" % (unordered, equal)))
        state.put("%pf", data(unordered))
        state.put("%cf", data("(or %s %s)" % (unordered, less)))
    return handler


def _arithmetic(op, vex=False):
    def handler(state, ops):
        src, first, dst = (ops[0], ops[1], ops[2]) if vex else (ops[0], ops[1], ops[1])
        a = state.xmm(first)
        result = arithmetic(state.ctx, state.path, op, a[0], state.read(src, 8)[0],
                            state.ctx.rounding)
        state.set_xmm(dst, (result, a[1]))
    return handler


def _minmax(greater):  # dst > src (or <) ? dst : src; NaN or two zeros give src
    def handler(state, ops):
        src, dst = ops
        a, b = state.xmm(dst), state.read(src, 8)[0]
        test = "(fp.%s %s %s)" % ("gt" if greater else "lt", fp(a[0]), fp(b))
        state.path.record("max" if greater else "min", False,
                          "(or (fp.isNaN %s) (fp.isNaN %s))" % (fp(a[0]), fp(b)))
        state.set_xmm(dst, ("(ite %s %s %s)" % (test, a[0], b), a[1]))
    return handler


def _xchg(state, ops):  # xchg %ax,%ax is a two-byte nop; any other swaps
    if ops != ["%ax", "%ax"]:
        raise LiftError("xchg is modelled only as the nop xchg %ax,%ax")
    del state


def _integer(sign):  # add/sub $imm,%rsp: the flags they write are not computed
    def handler(state, ops):
        if ops[1] != "%rsp" or not ops[0].startswith("$"):
            raise LiftError("only $imm,%rsp is modelled")
        state.sp += sign * int(ops[0][1:], 0)
        state.flags_unknown("an integer %s" % ("add" if sign > 0 else "sub"))
    return handler


def _lea(state, ops):  # lea d(%rsp or the frame pointer),%rsp; flags untouched
    kind, where = state.memory(ops[0])
    if ops[1] != "%rsp" or kind != "stack":
        raise LiftError("lea is modelled only as a move of %rsp within the frame")
    state.sp = where


def _mov(state, ops):  # a move of a word between general registers or the frame
    src, dst = ops
    if src == state.abi.sp:
        value = ("frame", state.sp)
    elif src in state.GENERAL:
        value = state.get(src)
    elif "(" in src:
        value = state.load_cell(src, state.WORD)
    else:
        raise LiftError("a move from %s" % src)
    if dst == state.abi.sp:
        state.set_sp(value)
    elif dst in state.GENERAL:
        state.put(dst, value)
    else:
        state.store_cell(dst, value, state.WORD)


def _push(state, ops):  # a register's cell, in a word of the pointer's size
    if ops[0] not in state.GENERAL:
        raise LiftError("only a push of a general register is modelled")
    cell = state.get(ops[0])
    state.sp -= state.WORD
    state.store_cell(("stack", state.sp), cell, state.WORD)


def _pop(state, ops):
    if ops[0] not in state.GENERAL:
        raise LiftError("only a pop into a general register is modelled")
    state.put(ops[0], state.load_cell(("stack", state.sp), state.WORD))
    state.sp += state.WORD


def _leave(state, ops):  # mov %rbp,%rsp; pop %rbp (%ebp and %esp on i386)
    del ops
    _mov(state, [state.abi.frame_pointer, state.abi.sp])
    _pop(state, [state.abi.frame_pointer])


def _jcc(condition):  # the condition of the flags CONDITION names
    def handler(state, ops):
        state.branch(condition(*(state.value(f) for f in FLAGS)), int(ops[0].split()[0], 16))
    return handler


X86 = {
    "endbr64": _nothing, "nop": _nothing, "nopl": _nothing, "nopw": _nothing, "xchg": _xchg,
    "pxor": _bitwise("bvxor"), "xorpd": _bitwise("bvxor"), "xorps": _bitwise("bvxor"),
    "andpd": _bitwise("bvand"), "andps": _bitwise("bvand"), "orpd": _bitwise("bvor"),
    "orps": _bitwise("bvor"),
    "vpxor": _bitwise("bvxor", True), "vxorpd": _bitwise("bvxor", True),
    "vxorps": _bitwise("bvxor", True), "vandpd": _bitwise("bvand", True),
    "vorpd": _bitwise("bvor", True),
    "movapd": _move128, "movaps": _move128, "movdqa": _move128, "movupd": _move128,
    "movups": _move128,
    "vmovapd": _move128, "vmovaps": _move128,
    "movq": _movq, "vmovq": _movq, "movsd": _movsd, "vmovsd": _vmovsd,
    "ucomisd": _compare(quiet=True), "comisd": _compare(quiet=False),
    "vucomisd": _compare(quiet=True), "vcomisd": _compare(quiet=False),
    "divsd": _arithmetic("div"), "mulsd": _arithmetic("mul"), "addsd": _arithmetic("add"),
    "subsd": _arithmetic("sub"), "vdivsd": _arithmetic("div", True),
    "vmulsd": _arithmetic("mul", True), "vaddsd": _arithmetic("add", True),
    "vsubsd": _arithmetic("sub", True),
    "maxsd": _minmax(True), "minsd": _minmax(False),
    "sub": _integer(-1), "add": _integer(+1), "lea": _lea, "mov": _mov, "push": _push,
    "pop": _pop, "leave": _leave,
    "ja": _jcc(lambda cf, zf, pf: "(not (or %s %s))" % (cf, zf)),
    "jae": _jcc(lambda cf, zf, pf: "(not %s)" % cf), "jb": _jcc(lambda cf, zf, pf: cf),
    "jbe": _jcc(lambda cf, zf, pf: "(or %s %s)" % (cf, zf)),
    "je": _jcc(lambda cf, zf, pf: zf), "jne": _jcc(lambda cf, zf, pf: "(not %s)" % zf),
    "jp": _jcc(lambda cf, zf, pf: pf), "jnp": _jcc(lambda cf, zf, pf: "(not %s)" % pf),
    # call, jmp and ret end or redirect a path: _step has them.
}


# The faults test_prove.py plants in control.S, beside this file (each
# built with -DWRONG_<NAME>): (name, the function it is in, the words the
# lift refuses it with, or None where the proof must refute it).
WRONG_LIBRARIES = (
    ("flags_clobbered", "Q", "a read of %cf, which holds nothing the lifter knows: set by an "
     "integer"),
    ("flags_across_call", "P", "a read of %cf, which holds nothing the lifter knows: clobbered "
     "by expm1"),
    ("return_address_store", "Q", "the byte at +0 is outside the function's frame"),
    ("partial_overlap", "P", "a load of 8 bytes from the stack at -8, which the lifter does "
     "not know: they are not one cell the function stored"),
    ("callee_saved_changed", "Q", "%rbx, which the caller keeps, is changed"),
    ("caller_saved_after_call", "P", "a read of %xmm3, which holds nothing the lifter knows: "
     "clobbered by expm1"),
    ("misaligned_call", "P", "a call with %rsp at -16 from its value at entry: the ABI wants it "
     "16-byte aligned"),
    ("red_zone_across_call", "P", "a load of 8 bytes from the stack at -16, which the lifter "
     "does not know: nothing the function stored is there"),
    ("stack_off_at_exit", "P", "%rsp is -8 bytes off at"),
    ("writable_constant", "Q", "writable segment"),
    ("sign_lost", "P", None),
)

EXERCISED = set()  # the entries of X86 that some lift has run: test_prove.py's coverage


def is_xmm(operand):
    return re.fullmatch(r"%xmm\d+", operand) is not None


class State(core.State):
    """The machine while one path is lifted, kept as the core keeps it
    (core.State): xmm registers hold their two 64-bit halves as one value
    (a pair of terms), the general registers cells, the flags the terms
    the last comparison set; %rsp is the core's sp, the return address the
    cell of its slot. An operand is ("rip", address) or ("stack", offset
    from %rsp at entry)."""

    GENERAL = CALLER_SAVED + CALLEE_SAVED
    WORD = 8  # a general register's bytes
    REGISTER = r"%rip|%rsp|%rbp"

    def __init__(self, ctx, image, x, mu, abi=None, initial_stack=((0, 8, ("return address",)),)):
        abi = abi or ABIS[image.convention]
        core.State.__init__(self, ctx, image, abi, initial_stack, mu=mu)
        if abi.arguments[0] == "%xmm0":
            self.put("%xmm0", data((x, ctx.fresh("upper"))))
            self.put("%xmm1", data((core.MU, ctx.fresh("upper"))))
        self.flags_unknown("no comparison yet")

    def flags_unknown(self, what):
        """The flags written by WHAT, whose values the lifter does not compute."""
        for flag in FLAGS:
            self.put(flag, unknown("set by %s, whose value the lifter does not compute" % what))

    def xmm(self, reg):
        if not is_xmm(reg):
            raise LiftError("a read of %s as an xmm register" % reg)
        lo, hi = self.value(reg)
        return self.resolve(lo), hi

    def upper(self, reg):
        """The upper half of REG, kept by a scalar write: anything, if REG
        holds no value the function wrote (no instruction of the table
        reads it)."""
        cell = self.regs.get(reg)
        return cell[1][1] if cell and cell[0] == "data" else self.ctx.fresh("upper")

    def set_xmm(self, reg, value):
        if not is_xmm(reg):
            raise LiftError("a write to %s" % reg)
        self.put(reg, data(value))

    def memory(self, operand):
        """("rip", address) or ("stack", offset from %rsp at entry)."""
        m = re.fullmatch(r"(-?0x[0-9a-f]+|-?\d+)?\((%s)\)" % self.REGISTER, operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        displacement = int(m.group(1) or "0", 0)
        if m.group(2) == "%rip":
            return "rip", self.next_pc + displacement
        if m.group(2) == self.abi.sp:
            return "stack", self.sp + displacement
        return self.based(self.get(m.group(2)), m.group(2), displacement)

    def based(self, cell, reg, displacement):
        if cell[0] != "frame":
            raise LiftError("an address from %s, which holds %s, not a stack address"
                            % (reg, core.describe(cell)))
        return "stack", cell[1] + displacement

    def constant(self, where, size):
        """SIZE bytes of the image's read-only data at WHERE, as words."""
        try:
            raw = self.image.constant(where, size)
        except LoadError as e:
            raise LiftError(str(e)) from e
        return [bv(struct.unpack_from("<Q", raw, i)[0]) for i in range(0, size, 8)]

    def read(self, operand, size):
        """SIZE bytes (8 or 16) of an xmm register or of memory, as words."""
        if is_xmm(operand):
            return self.xmm(operand)[:size // 8]
        kind, where = self.memory(operand)
        if kind != "stack":
            return self.constant(where, size)
        words = []
        for i in range(0, size, 8):
            cell = self.load_at(where + i, 8)
            if cell[0] != "data":
                raise LiftError("a load of a double from the stack at %+d, which holds %s"
                                % (where + i, core.describe(cell)))
            words.append(self.resolve(cell[1]))
        return words

    def load_cell(self, where, size=8):
        kind, offset = where if isinstance(where, tuple) else self.memory(where)
        if kind != "stack":
            raise LiftError("a load of a register from %s, which is not the stack" % (where,))
        return self.load_at(offset, size)

    def store_cell(self, where, cell, size=8):
        kind, offset = where if isinstance(where, tuple) else self.memory(where)
        if kind != "stack":
            raise LiftError("a store to %s: the functions may write their own stack only"
                            % (where,))
        self.store_at(offset, size, cell)

    def store(self, operand, term):
        self.store_cell(operand, data(term))

    def direct_callee(self, target):
        """The libm function a direct call or jump of TARGET reaches: the
        image's own exp or expm1 (a MinGW-w64 DLL links them in), or None."""
        m = re.fullmatch(r"(0x[0-9a-f]+)", target.split()[0])
        if not m or not hasattr(self.image, "callee"):
            return None
        try:
            return self.image.callee(int(m.group(1), 16))
        except LoadError as e:
            raise LiftError(str(e)) from e

    def call(self, target, tail):
        name = self.direct_callee(target)
        m = re.fullmatch(r"\*(-?0x[0-9a-f]+)\(%rip\)", target)
        if name is None and not m:
            raise LiftError("a call of %s: the functions may call only exp and expm1, through "
                            "their GOT slots or, in a DLL, MinGW-w64's own" % target)
        try:
            name = name or self.image.slot_symbol(self.next_pc + int(m.group(1), 0))
        except LoadError as e:
            raise LiftError(str(e)) from e
        result = self.call_libm(name, self.xmm("%xmm0")[0], tail)
        if not tail:
            self.put("%xmm0", data((result, self.ctx.fresh("upper"))))


def normal(text):
    """One decoder's reading in a form both print alike: numbers in hex, no
    size suffix where the registers give the size, a segment prefix on its
    operand, a jump target without its label, no scale 1, no displacement 0."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("#")[0]).strip()
    words = text.split()
    while words and words[0] in ("data16", "cs", "ds"):
        prefix = words.pop(0)
        if prefix != "data16":
            text = " ".join(words)
            text = re.sub(r"(\S*\()", "%%%s:\\1" % prefix, text, count=1)
            words = text.split()
    text = " ".join(words)
    mnemonic, operands = split_instruction(text) if text else ("", [])
    operands = [re.sub(r"(?<![\w%])(-?)(0x[0-9a-f]+|\d+)",
                       lambda m: "%s0x%x" % (m.group(1), int(m.group(2), 0)), o)
                for o in operands]
    operands = [re.sub(r"^(%\w+:)?0x0\(", r"\1(", re.sub(r",0x1\)$", ")", o)) for o in operands]
    if mnemonic == "xchg" and operands == ["%ax", "%ax"]:  # 66 90: a nop either way
        return "nop", []
    if mnemonic.endswith("q") and mnemonic[:-1] in ("push", "pop", "call", "ret", "jmp", "mov",
                                                    "add", "sub", "lea") and \
            not any(re.search(r"%[xy]mm", o) for o in operands):
        mnemonic = mnemonic[:-1]
    return mnemonic, operands


def _step(state, mnemonic, ops, where):
    if mnemonic in ("ret", "jmp") and (mnemonic == "ret" or ops[0].startswith("*") or
                                       state.direct_callee(ops[0]) is not None):
        if mnemonic == "jmp":  # a tail call
            state.call(ops[0], tail=True)
        state.check_exit(where)
        state.path.result = state.path.call[2] if mnemonic == "jmp" else state.xmm("%xmm0")[0]
        return "exit"
    if mnemonic == "jmp":
        state.path.jumps += 1
        return int(ops[0].split()[0], 16)
    if mnemonic == "call":
        state.call(ops[0], tail=False)
    elif mnemonic in X86:
        X86[mnemonic](state, ops)
        EXERCISED.add(mnemonic)
    else:
        raise LiftError("the lifter does not model it")
    return None


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the x86-64 file at PATH, as loaded,
    for inputs x, mu."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    return walk(State(ctx, image, x, mu), entry,
                lambda pc, where: instruction(gnu, llvm, pc, where, normal), _step, function)
