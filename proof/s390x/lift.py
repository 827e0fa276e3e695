# SPDX-License-Identifier: MIT
"""s390x (64-bit z/Architecture, big-endian): the meaning of each
instruction the lifter models (S390X), the machine state it keeps, and
the lift of one function.

The ABI (s390x ELF): x and mu arrive in f0 and f2, the result leaves in
f0, the return address in r14; r6-r13, r15 (the stack pointer) and
f8-f15 are the caller's. The caller provides a 160-byte register save
area at r15, which the function may write (but for its back chain at 0);
below r15 it may write only the frame it allocates (there is no red
zone). The rounding mode is the FPC's BFP rounding mode; the proof
assumes the FPC's exception masks off, as Linux starts every thread. A
comparison sets the condition code: 0 equal, 1 low, 2 high, 3 unordered;
an instruction that sets it otherwise (load complement, an add) leaves it
unknown here, so no branch can test it. A call goes through the PLT: the
stub's own instructions (larl, lg, br) are lifted, as loaded.
test_prove.py runs cases.S, beside this file, under qemu-user, with every
entry of S390X exercised.
"""

import re
import struct

from lifting import (LIBM, LiftError, LoadError, MachineState, Path, arithmetic, bv, compare,
                     decoded, decoded_stub, flip, instruction, libm, split_instruction, walk)

NAME = "s390x"
TARGET = "s390x"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "s390x-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=s390x-linux-gnu",)
FALLS_THROUGH = True

CALLEE_SAVED = tuple("%%r%d" % n for n in range(6, 14))
CALLER_SAVED = tuple("%%r%d" % n for n in range(0, 6))
KEPT_FP = tuple("%%f%d" % n for n in range(8, 16))
SAVE_AREA = 160  # the caller's register save area, above r15 at entry
PLT_STUB = 32

# Branch masks: bit 8 >> n is condition code n.
MASKS = {"o": 1, "h": 2, "nle": 3, "l": 4, "nhe": 5, "lh": 6, "ne": 7, "e": 8, "nlh": 9,
         "he": 10, "nl": 11, "le": 12, "nh": 13, "no": 14}


def normal(text):
    """One decoder's reading in a form both print alike: numbers in hex,
    no label, GNU's nopr as llvm's bcr 0 (a branch never taken)."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("#")[0]).strip()
    mnemonic, operands = split_instruction(text) if text else ("", [])
    if mnemonic == "nopr":
        mnemonic, operands = "bcr", ["0"] + operands
    branch = mnemonic in ("j", "jg", "brasl", "larl", "brcl", "brc") or \
        re.fullmatch(r"jg?(%s)" % "|".join(MASKS), mnemonic) is not None
    out = []
    for i, o in enumerate(operands):
        if branch and i == len(operands) - 1 and re.fullmatch(r"(0x)?[0-9a-f]+", o):
            out.append("0x%x" % int(o, 16))
        else:
            out.append(re.sub(r"(?<![\w.%])(-?)(0x[0-9a-f]+|\d+)(?![\w.])",
                              lambda m: "%s0x%x" % (m.group(1), int(m.group(2), 0)), o))
    return mnemonic, out


def is_f(operand):
    return re.fullmatch(r"%f([0-9]|1[0-5])", operand) is not None


class State(MachineState):
    """The machine while one path is lifted: the f registers (64-bit
    terms), the general registers as cells (a register's value at entry,
    an address, a frame address, a function, a return address, or a 64-bit
    term), the stack slots, the condition code as the four terms of a
    comparison, and r15 as an offset from its value at entry."""

    COPIED = ("fregs", "gprs", "stack")

    def __init__(self, ctx, image, x, mu):
        self.ctx, self.image, self.mu = ctx, image, mu
        self.fregs = {"%f0": x, "%f2": "MU"}
        self.fregs.update({r: ("entry", r) for r in KEPT_FP})  # to be kept, not read
        self.gprs = {r: ("entry", r) for r in CALLER_SAVED + CALLEE_SAVED + ("%r14",)}
        self.cc = None
        self.cc_from = "nothing (no comparison yet)"
        self.sp, self.stack = 0, {}
        self.path = Path()
        self.next_pc = None
        self.forks = []

    def f(self, reg):
        if reg not in self.fregs or isinstance(self.fregs[reg], tuple):
            raise LiftError("a read of %s, which holds nothing the lifter knows" % reg)
        value = self.fregs[reg]
        if value == "MU":
            self.path.reads_mu = True
            value = self.mu
        return value

    def set_f(self, reg, value):
        if not is_f(reg):
            raise LiftError("a write to %s" % reg)
        self.fregs[reg] = value

    def gpr(self, reg):
        if reg == "%r15":
            return ("frame", self.sp)
        if reg not in self.gprs:
            raise LiftError("a read of %s" % reg)
        return self.gprs[reg]

    def set_gpr(self, reg, cell):
        if reg == "%r15":
            if cell[0] != "frame":
                raise LiftError("r15 set from something not in the frame")
            self.sp = cell[1]
        elif reg in self.gprs:
            self.gprs[reg] = cell
        else:
            raise LiftError("a write to %s" % reg)

    def address(self, operand):
        """(base cell, displacement) of d(%rB); an index register is not modelled."""
        m = re.fullmatch(r"(-?(?:0x)?[0-9a-f]+)?\((%r\d+)\)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        return self.gpr(m.group(2)), int(m.group(1) or "0", 0)

    def load_at(self, base, offset):
        if base[0] == "frame":
            cell = self.stack.get(base[1] + offset)
            if cell is None:
                raise LiftError("a load from the stack at %+d, which holds nothing the function "
                                "stored" % (base[1] + offset))
            return cell
        if base[0] != "address":
            raise LiftError("a load through a register that holds no address the lifter knows")
        where = base[1] + offset
        try:
            return ("function", self.image.slot_symbol(where))
        except LoadError:
            pass
        try:
            raw = self.image.constant(where, 8)
        except LoadError as e:
            raise LiftError(str(e)) from e
        return ("data", bv(struct.unpack(self.image.endian + "Q", raw)[0]))

    def store_at(self, base, offset, cell):
        if base[0] != "frame":
            raise LiftError("a store through something not in the frame: the functions may "
                            "write their own stack only")
        where = base[1] + offset
        if not (self.sp <= where and where + 8 <= 0 or 8 <= where and where + 8 <= SAVE_AREA):
            raise LiftError("a store at %+d from r15 at entry, outside the function's frame and "
                            "the caller's register save area" % where)
        self.stack[where] = cell

    def call(self, cell):
        """The PLT stub's jump through its GOT slot: a call if r14 holds a
        brasl's return address, a tail call if it is still the caller's.
        Returns where the path goes on (None: back to the caller)."""
        if cell[0] != "function" or cell[1] not in LIBM:
            raise LiftError("a jump to %s: the functions may call only exp and expm1, through "
                            "their GOT slots" % (cell,))
        name = cell[1]
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        if self.sp % 8:
            raise LiftError("a call with r15 at %+d from its value at entry: the ABI wants it "
                            "8-byte aligned" % self.sp)
        argument = self.f("%f0")
        self.path.call = (name, argument, libm(name, argument))
        link = self.gprs["%r14"]
        if link == ("entry", "%r14"):
            return None
        if link[0] != "return" or self.sp > -SAVE_AREA:
            raise LiftError("a call with no register save area of its own for the callee"
                            if link[0] == "return" else "a call whose return address is %s"
                            % (link,))
        # The callee may change f0-f7, r0-r5 and r14, the condition code,
        # and its save area (the 160 bytes above r15) and below.
        self.fregs = {r: v for r, v in self.fregs.items() if r in KEPT_FP}
        self.fregs["%f0"] = self.path.call[2]
        for reg in CALLER_SAVED + ("%r14",):
            self.gprs[reg] = ("clobbered by %s" % name,)
        self.stack = {k: v for k, v in self.stack.items() if k >= self.sp + SAVE_AREA}
        self.cc, self.cc_from = None, "the call of %s" % name
        return link[1]

    def check_exit(self, where):
        if self.sp != 0:
            raise LiftError("r15 is %+d bytes off at %s" % (self.sp, where))
        for reg in CALLEE_SAVED:
            if self.gprs[reg] != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))
        for reg in KEPT_FP:
            if self.fregs.get(reg) != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in z/Architecture's order, the first
# operand the destination.

def _nothing(state, ops):
    del state, ops


def _compare(quiet):  # cdbr raises invalid for a signaling NaN, kdbr for any NaN
    def handler(state, ops):
        unordered, less, equal = compare(state.path, state.f(ops[0]), state.f(ops[1]), quiet)
        state.cc = (equal, less, "(not (or %s %s %s))" % (unordered, less, equal), unordered)
        state.cc_from = None
    return handler


def _jcond(mask):
    def handler(state, ops):
        if state.cc is None:
            raise LiftError("a branch on the condition code set by %s, whose value the lifter "
                            "does not compute" % state.cc_from)
        terms = [state.cc[n] for n in range(4) if mask & (8 >> n)]
        state.branch("(or %s)" % " ".join(terms) if len(terms) > 1 else terms[0],
                     int(ops[0], 16))
    return handler


def _lzdr(state, ops):  # +0
    state.set_f(ops[0], bv(0))


def _ldr(state, ops):
    state.set_f(ops[0], state.f(ops[1]))


def _lcdbr(state, ops):  # the sign bit flipped, NaNs included; the condition code set
    state.set_f(ops[0], flip(state.f(ops[1])))
    state.cc, state.cc_from = None, "load complement"


def _arithmetic(op, sets_cc):
    def handler(state, ops):
        state.set_f(ops[0], arithmetic(state.ctx, state.path, op, state.f(ops[0]),
                                       state.f(ops[1]), state.ctx.rounding))
        if sets_cc:
            state.cc, state.cc_from = None, "a floating-point add or subtract"
    return handler


def _larl(state, ops):
    state.set_gpr(ops[0], ("address", int(ops[1], 16)))


def _lay(state, ops):  # lay/la rD, d(rB): an address or a frame address
    base, offset = state.address(ops[1])
    if base[0] not in ("frame", "address"):
        raise LiftError("only an address in the frame or the image is modelled")
    state.set_gpr(ops[0], (base[0], base[1] + offset))


def _aghi(state, ops):  # add to r15 or an address; the condition code set
    cell = state.gpr(ops[0])
    if cell[0] not in ("frame", "address"):
        raise LiftError("only aghi to r15 or an address is modelled")
    state.set_gpr(ops[0], (cell[0], cell[1] + int(ops[1], 0)))
    state.cc, state.cc_from = None, "an integer add"


def _lg(state, ops):
    state.set_gpr(ops[0], state.load_at(*state.address(ops[1])))


def _stg(state, ops):
    state.store_at(*state.address(ops[1]), state.gpr(ops[0]))


def _registers(first, last):
    a, b = int(first[2:]), int(last[2:])
    if a > b:
        raise LiftError("a register range that wraps around")
    return ["%%r%d" % n for n in range(a, b + 1)]


def _stmg(state, ops):
    base, offset = state.address(ops[2])
    for i, reg in enumerate(_registers(ops[0], ops[1])):
        state.store_at(base, offset + 8 * i, state.gpr(reg))


def _lmg(state, ops):
    base, offset = state.address(ops[2])
    cells = [state.load_at(base, offset + 8 * i) for i in range(len(_registers(ops[0], ops[1])))]
    for reg, cell in zip(_registers(ops[0], ops[1]), cells):
        state.set_gpr(reg, cell)


def _ld(state, ops):  # a value, or a kept register's entry value back from the frame
    cell = state.load_at(*state.address(ops[1]))
    if cell[0] == "entry" and cell[1] == ops[0] and cell[1] in KEPT_FP:
        state.set_f(ops[0], cell)
        return
    if cell[0] != "data":
        raise LiftError("a load of %s into %s" % (cell, ops[0]))
    state.set_f(ops[0], cell[1])


def _std(state, ops):
    value = state.fregs.get(ops[0])
    state.store_at(*state.address(ops[1]),
                   value if isinstance(value, tuple) else ("data", state.f(ops[0])))


S390X = {
    "nopr": _nothing, "cdbr": _compare(quiet=True), "kdbr": _compare(quiet=False),
    "lzdr": _lzdr, "ldr": _ldr, "lcdbr": _lcdbr,
    "ddbr": _arithmetic("div", False), "mdbr": _arithmetic("mul", False),
    "adbr": _arithmetic("add", True), "sdbr": _arithmetic("sub", True),
    "larl": _larl, "lay": _lay, "la": _lay, "aghi": _aghi, "lg": _lg, "stg": _stg,
    "stmg": _stmg, "lmg": _lmg, "ld": _ld, "std": _std,
    # j, jg, brasl and br end or redirect a path: _step has them.
}
S390X.update({"j" + c: _jcond(m) for c, m in MASKS.items()})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _step(state, mnemonic, ops, where):
    if mnemonic == "br":
        cell = state.gpr(ops[0])
        if cell == ("entry", "%r14"):
            state.check_exit(where)
            state.path.result = state.f("%f0")
            return "exit"
        back = state.call(cell)  # the PLT stub's jump through the slot
        if back is None:
            state.check_exit(where)
            state.path.result = state.path.call[2]
            return "exit"
        return back
    if mnemonic in ("j", "jg", "brasl"):
        target = int(ops[-1], 16)
        if mnemonic == "brasl":
            if ops[0] != "%r14":
                raise LiftError("brasl linking %s" % ops[0])
            state.set_gpr("%r14", ("return", state.next_pc))
        if target in state.own:
            state.path.jumps += 1
        else:
            state.enter_stub(target)
        return target
    if mnemonic in S390X:
        S390X[mnemonic](state, ops)
        EXERCISED.add(mnemonic)
        return None
    raise LiftError("the lifter does not model it")


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the s390x file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    code = (dict(gnu), dict(llvm))

    def enter_stub(target):
        if target not in code[0]:
            stub_gnu, stub_llvm = decoded_stub(path, target, PLT_STUB, GNU_OBJDUMP,
                                               LLVM_OPTIONS)
            code[0].update(stub_gnu)
            code[1].update(stub_llvm)

    state = State(ctx, image, x, mu)
    state.own, state.enter_stub = set(gnu), enter_stub  # kept by every fork
    return walk(state, entry, lambda pc, where: instruction(code[0], code[1], pc, where, normal),
                _step, function)
