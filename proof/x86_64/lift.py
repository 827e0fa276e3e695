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

from lifting import (LIBM, LiftError, LoadError, MachineState, Path, arithmetic, bv, compare,
                     decoded, fp, instruction, libm, split_instruction, walk)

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
RED_ZONE = 128  # bytes below %rsp that a signal handler leaves alone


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
    if not is_xmm(ops[1]):
        raise LiftError("a 16-byte store")
    state.set_xmm(ops[1], tuple(state.read(ops[0], 16)))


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
        state.zf = "(or %s %s)" % (unordered, equal)
        state.pf = unordered
        state.cf = "(or %s %s)" % (unordered, less)
        state.flags_from = None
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
        state.rsp += sign * int(ops[0][1:], 0)
        state.flags_unknown("an integer %s" % ("add" if sign > 0 else "sub"))
    return handler


def _lea(state, ops):  # lea d(%rsp or the frame pointer),%rsp; flags untouched
    kind, where = state.memory(ops[0])
    if ops[1] != "%rsp" or kind != "stack":
        raise LiftError("lea is modelled only as a move of %rsp within the frame")
    state.rsp = where


def _mov(state, ops):  # a 64-bit move between general registers or the frame
    src, dst = ops
    if src == "%rsp":
        value = ("frame", state.rsp)
    elif src in state.gprs:
        value = state.gprs[src]
    elif "(" in src:
        value = state.load_cell(src)
    else:
        raise LiftError("a move from %s" % src)
    if dst == "%rsp":
        if value[0] != "frame":
            raise LiftError("%rsp set from something not in the frame")
        state.rsp = value[1]
    elif dst in state.gprs:
        state.gprs[dst] = value
    else:
        state.store_cell(dst, value)


def _push(state, ops):
    if ops[0] not in state.gprs:
        raise LiftError("only a push of a general register is modelled")
    state.store_cell(("stack", state.rsp - 8), state.gprs[ops[0]])
    state.rsp -= 8


def _pop(state, ops):
    if ops[0] not in state.gprs:
        raise LiftError("only a pop into a general register is modelled")
    state.gprs[ops[0]] = state.load_cell(("stack", state.rsp))
    state.rsp += 8


def _leave(state, ops):  # mov %rbp,%rsp; pop %rbp
    del ops
    _mov(state, ["%rbp", "%rsp"])
    _pop(state, ["%rbp"])


def _jcc(condition):
    def handler(state, ops):
        if state.flags_from is not None:
            raise LiftError("a conditional jump on flags set by %s, whose value the lifter does "
                            "not compute" % state.flags_from)
        state.branch(condition(state), int(ops[0].split()[0], 16))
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
    "ja": _jcc(lambda s: "(not (or %s %s))" % (s.cf, s.zf)),
    "jae": _jcc(lambda s: "(not %s)" % s.cf), "jb": _jcc(lambda s: s.cf),
    "jbe": _jcc(lambda s: "(or %s %s)" % (s.cf, s.zf)),
    "je": _jcc(lambda s: s.zf), "jne": _jcc(lambda s: "(not %s)" % s.zf),
    "jp": _jcc(lambda s: s.pf), "jnp": _jcc(lambda s: "(not %s)" % s.pf),
    # call, jmp and ret end or redirect a path: _step has them.
}


EXERCISED = set()  # the entries of X86 that some lift has run: test_prove.py's coverage


def is_xmm(operand):
    return re.fullmatch(r"%xmm\d+", operand) is not None


class State(MachineState):
    """The machine while one path is lifted: xmm registers (two 64-bit
    halves each), the general registers and the stack slots as cells (a
    register's value at entry, an address in the frame, or a 64-bit term),
    the status flags the last comparison set, and %rsp as an offset from
    its value at entry, where the return address is."""

    COPIED = ("regs", "gprs", "stack")

    def __init__(self, ctx, image, x, mu):
        self.ctx, self.image, self.mu = ctx, image, mu
        self.regs = {"%xmm0": (x, ctx.fresh("upper")), "%xmm1": ("MU", ctx.fresh("upper"))}
        self.gprs = {r: ("entry", r) for r in CALLER_SAVED + CALLEE_SAVED}
        self.cf = self.zf = self.pf = None
        self.flags_from = "nothing (no comparison yet)"
        self.rsp, self.stack = 0, {0: ("return address",)}
        self.path = Path()
        self.next_pc = None
        self.forks = []  # (state, address) for the taken side of each branch

    def flags_unknown(self, what):
        self.cf = self.zf = self.pf = None
        self.flags_from = what

    def xmm(self, reg):
        if reg not in self.regs:
            raise LiftError("a read of %s, which holds nothing the lifter knows" % reg)
        lo, hi = self.regs[reg]
        if lo == "MU":
            self.path.reads_mu = True
            lo = self.mu
        return lo, hi

    def upper(self, reg):
        """The upper half of REG, kept by a scalar write: anything, if the
        function never wrote REG (no instruction of the table reads it)."""
        return self.regs[reg][1] if reg in self.regs else self.ctx.fresh("upper")

    def set_xmm(self, reg, value):
        if not is_xmm(reg):
            raise LiftError("a write to %s" % reg)
        self.regs[reg] = value

    def memory(self, operand):
        """("rip", address) or ("stack", offset from %rsp at entry)."""
        m = re.fullmatch(r"(-?0x[0-9a-f]+|-?\d+)?\((%rip|%rsp|%rbp)\)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        displacement = int(m.group(1) or "0", 0)
        if m.group(2) == "%rip":
            return "rip", self.next_pc + displacement
        if m.group(2) == "%rbp":
            if self.gprs["%rbp"][0] != "frame":
                raise LiftError("an address from %rbp, which does not point into the frame")
            return "stack", self.gprs["%rbp"][1] + displacement
        return "stack", self.rsp + displacement

    def read(self, operand, size):
        """SIZE bytes (8 or 16) of an xmm register or of memory, as words."""
        if is_xmm(operand):
            return self.xmm(operand)[:size // 8]
        kind, where = self.memory(operand)
        if kind == "rip":
            try:
                raw = self.image.constant(where, size)
            except LoadError as e:
                raise LiftError(str(e)) from e
            return [bv(struct.unpack_from("<Q", raw, i)[0]) for i in range(0, size, 8)]
        cells = [self.stack.get(where + i) for i in range(0, size, 8)]
        if any(c is None or c[0] != "data" for c in cells):
            raise LiftError("a load of %d bytes from the stack at %+d, which holds no value "
                            "the function stored" % (size, where))
        return [c[1] for c in cells]

    def load_cell(self, where):
        kind, offset = where if isinstance(where, tuple) else self.memory(where)
        if kind != "stack" or offset not in self.stack:
            raise LiftError("a load of a register from %s, which holds nothing the function "
                            "stored" % (where,))
        return self.stack[offset]

    def store_cell(self, where, cell):
        """The functions may write only their own frame: below the return
        address, and not below the red zone under %rsp."""
        kind, offset = where if isinstance(where, tuple) else self.memory(where)
        if kind != "stack":
            raise LiftError("a store to %s: the functions may write their own stack only"
                            % (where,))
        if offset + 8 > 0 or offset < self.rsp - RED_ZONE:
            raise LiftError("a store at %+d from the return address, outside the function's "
                            "frame" % offset)
        self.stack[offset] = cell

    def store(self, operand, term):
        self.store_cell(operand, ("data", term))

    def call(self, target, tail):
        m = re.fullmatch(r"\*(-?0x[0-9a-f]+)\(%rip\)", target)
        if not m:
            raise LiftError("a call of %s: the functions may call only exp and expm1, through "
                            "their GOT slots" % target)
        try:
            name = self.image.slot_symbol(self.next_pc + int(m.group(1), 0))
        except LoadError as e:
            raise LiftError(str(e)) from e
        if name not in LIBM:
            raise LiftError("a call of %s: the functions may call only exp and expm1" % name)
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        if self.rsp % 16 != (0 if tail else 8):
            raise LiftError("a call with %%rsp at %+d from the return address: the ABI wants "
                            "it 16-byte aligned" % self.rsp)
        argument = self.xmm("%xmm0")[0]
        self.path.call = (name, argument, libm(name, argument))
        # The callee may change every xmm register, the caller-saved general
        # registers, the flags, and the stack below %rsp (its own frame).
        self.regs = {"%xmm0": (self.path.call[2], self.ctx.fresh("upper"))}
        for reg in CALLER_SAVED:
            self.gprs[reg] = ("clobbered by %s" % name,)
        self.stack = {k: v for k, v in self.stack.items() if k >= self.rsp}
        self.flags_unknown("the call of %s" % name)

    def check_exit(self, where):
        """What the caller relies on at a return: %rsp, the return address
        and the callee-saved registers as they were at entry."""
        if self.rsp != 0:
            raise LiftError("the stack is %+d bytes off at %s" % (self.rsp, where))
        if self.stack.get(0) != ("return address",):
            raise LiftError("the return address is overwritten at %s" % where)
        for reg in CALLEE_SAVED:
            if self.gprs[reg] != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))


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
    if mnemonic in ("ret", "jmp") and (mnemonic == "ret" or ops[0].startswith("*")):
        if mnemonic == "jmp":  # a tail call
            state.call(ops[0], tail=True)
        state.check_exit(where)
        state.path.result = state.xmm("%xmm0")[0]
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
