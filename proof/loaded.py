# SPDX-License-Identifier: MIT
"""An ELF file as the dynamic loader maps it, for the proof.

What a caller runs is decided by the loader, not by the section headers
that disassemblers and `objdump -R` read: the bytes of the PT_LOAD
segments, the dynamic symbol that a lookup by name finds (through the GNU
hash table, bloom filter included, or the SysV one), and the dynamic
relocations it applies (DT_RELA, DT_JMPREL, DT_RELR). A file whose two
views differ proves nothing about the other one, so the lifter reads only
this one:

- a function's code is the bytes its dynamic symbol covers, in an
  executable segment, and no relocation may write them;
- a constant is read from a segment that is not writable, and no
  relocation may write it;
- a call through a GOT slot calls the one undefined symbol that the one
  GLOB_DAT or JUMP_SLOT relocation of that slot names, and nothing else
  may write the slot; the slot is read-only once loaded (PT_GNU_RELRO,
  but where WRITABLE_GOT says the ISA's linker leaves it writable), and
  the symbol binds to libm's: its version is one that the file needs of
  libm.so.6, and the file needs no library but libm, libc and the
  loader, so that no library of its own can come ahead of libm in the
  lookup (glibc takes a definition without versions from any library it
  searches first);
- the code the loader runs of its own accord is the startup files' only:
  no DT_PREINIT_ARRAY, at most one entry each in DT_INIT_ARRAY and
  DT_FINI_ARRAY (crtbeginS's frame_dummy and __do_global_dtors_aux; a
  constructor of the library's own would be a second), no filter or audit
  library, and no undefined symbol but exp, expm1 and those the startup
  files and the stack protector name, none of which maps memory or
  changes its protection. That code is not lifted: what it could change
  of what the proof read, the model run checks in the running program
  (proof/machine.c);
- the file is one glibc reads the same way: each dynamic tag but
  DT_NEEDED once (glibc keeps the last of two, a reader the first), one
  PT_DYNAMIC, and PT_LOAD segments in ascending order whose pages do not
  overlap (glibc maps them in order, a later one over an earlier one).

What each lift reads of a file (code and constant bytes, the entries
and the GOT slots with the symbol each must hold) is kept in READS, for
the model run to compare with the file as loaded.

A function with no dynamic symbol (a program's own, or one of an object
linked for the proof) is entered where .symtab says: there the static
linker, not a lookup by name, bound the caller to it.
Anything else stops with LoadError, naming what it met.
"""

import os
import struct

PT_LOAD, PT_DYNAMIC, PT_INTERP, PT_GNU_RELRO = 1, 2, 3, 0x6474E552
PF_X, PF_W = 1, 2
ET_REL = 1
DT = {"PLTGOT": 3, "MIPS_LOCAL_GOTNO": 0x7000000A, "MIPS_GOTSYM": 0x70000013,
      "MIPS_SYMTABNO": 0x70000011, "STRTAB": 5, "SYMTAB": 6, "RELA": 7, "RELASZ": 8,
      "RELAENT": 9, "HASH": 4, "REL": 17,
      "RELSZ": 18, "JMPREL": 23, "PLTRELSZ": 2, "PLTREL": 20, "RELR": 36, "RELRSZ": 35,
      "GNU_HASH": 0x6FFFFEF5, "NEEDED": 1, "INIT_ARRAY": 25, "FINI_ARRAY": 26,
      "INIT_ARRAYSZ": 27, "FINI_ARRAYSZ": 28, "PREINIT_ARRAY": 32, "PREINIT_ARRAYSZ": 33,
      "VERSYM": 0x6FFFFFF0, "VERNEED": 0x6FFFFFFE, "VERNEEDNUM": 0x6FFFFFFF,
      "AUXILIARY": 0x7FFFFFFD, "FILTER": 0x7FFFFFFF, "AUDIT": 0x6FFFFEFC,
      "DEPAUDIT": 0x6FFFFEFB, "FLAGS_1": 0x6FFFFFFB}
# Tags whose libraries glibc loads or runs for this one's sake: a filter's
# definitions stand for the file's own, an audit library sees every binding.
FOREIGN_CODE = ("PREINIT_ARRAY", "AUXILIARY", "FILTER", "AUDIT", "DEPAUDIT")
# The libraries a file may need: libm and libc, and glibc's loader by each
# ISA's name for it (a program of the cross roots' names it so too).
NEEDED = {"libm.so.6", "libc.so.6", "ld-linux-x86-64.so.2", "ld-linux.so.2", "ld-linux.so.3",
          "ld-linux-armhf.so.3", "ld-linux-aarch64.so.1", "ld.so.1", "ld64.so.1", "ld64.so.2",
          "ld-linux-riscv64-lp64d.so.1"}
# The undefined symbols the compilers' own startup files (crti, crtbeginS)
# and the stack protector name: _init calls __gmon_start__ where a profiled
# program defines it; frame_dummy and __do_global_dtors_aux call the
# transactional-memory registration where libitm is loaded, and
# __cxa_finalize (libc's, run at unload). None of them maps memory or
# changes its protection.
STARTUP_IMPORTS = {"__gmon_start__", "_ITM_registerTMCloneTable", "_ITM_deregisterTMCloneTable",
                   "__cxa_finalize", "_Jv_RegisterClasses", "__stack_chk_fail",
                   "__stack_chk_guard"}
LIBM_FILE = "libm.so.6"
# What a program may need besides: the compilers' runtime libraries, whose
# every definition carries a GLIBCXX_, CXXABI_ or GCC_ version, which
# glibc's lookup of exp@GLIBC_2.x does not take.
PROGRAM_NEEDED = {"libstdc++.so.6", "libgcc_s.so.1"}
# ISAs whose linkers leave the GOT writable once loaded, even with -z now
# and -z relro, and why: there the slot is not required to be in RELRO,
# and what keeps it is that no code of the library's own runs at load
# (check_dependencies) and the model run's check of the slot. (MIPS's GOT,
# bound without relocations, is writable too: mips_got.)
WRITABLE_GOT = {"riscv64": "binutils' RISC-V linker puts .got, the PLT's slots included, after "
                           "the end of PT_GNU_RELRO"}
# What each lift read of each file, by its real path: ("bytes", address,
# bytes), ("entry", name, address), ("slot", address, symbol, version).
READS = {}
STT_FUNC = 2
RELR = "relative (DT_RELR)"

# The machines the proof reads, by e_machine: the name the lifters go by,
# and the relocation types that matter: those that bind a GOT slot to a
# symbol's address (GLOB_DAT, JUMP_SLOT, and RISC-V's plain 64-bit word,
# which its GOT uses for GLOB_DAT) and COPY, which writes a symbol's whole
# size. Every other type is counted as writing one 64-bit word.
MACHINES = {
    62: ("x86-64", {"bind": (6, 7), "copy": 5}),
    3: ("i386", {"bind": (6, 7), "copy": 5}),
    40: ("arm", {"bind": (21, 22), "copy": 20}),
    8: ("mips", {"bind": (), "copy": 126}),
    183: ("arm64", {"bind": (1025, 1026), "copy": 1024}),
    243: ("riscv64", {"bind": (2, 5), "copy": 4}),
    # ELFv1's GOT words (-fno-plt's TOC entries) hold a function's
    # descriptor's address: ADDR64 (38) binds them, like GLOB_DAT.
    21: ("ppc64", {"bind": (20, 21, 38), "copy": 19, "relative": 22}),
    22: ("s390x", {"bind": (10, 11), "copy": 9}),
    # 32-bit PowerPC (SysV, secure PLT): -fno-plt's calls load the callee's
    # address from its .plt word, which JMP_SLOT (21) writes; GLOB_DAT (20)
    # binds a .got word; the -fPIC code's .got2 words hold addresses in the
    # file, each written by one RELATIVE (22).
    20: ("powerpc", {"bind": (20, 21), "copy": 19, "relative": 22}),
}


class LoadError(Exception):
    """A file the proof does not read as its loader would."""


class BindError(ValueError):
    """A GOT slot of exp or expm1 that may not bind to libm's. Not a
    LoadError, which a lifter takes to mean "no slot here" before it reads
    the word as a constant; a ValueError, which the walk of every lifter
    turns into a LiftError with the instruction that met it."""


def reads(path):
    """What the lifts have read so far of the file at PATH (READS)."""
    return sorted(READS.get(os.path.realpath(path), ()), key=str)


def gnu_hash(name):
    h = 5381
    for c in name.encode():
        h = (h * 33 + c) & 0xFFFFFFFF
    return h


def sysv_hash(name):
    h = 0
    for c in name.encode():
        h = (h << 4) + c
        g = h & 0xF0000000
        h = (h ^ (g >> 24)) & ~g & 0xFFFFFFFF
    return h


class Image:
    """The file at PATH as it is mapped: segments, dynamic symbols and
    relocations. A PE file (MZ) is read by pe.PEImage instead."""

    convention = "System V"

    def __new__(cls, path):
        with open(path, "rb") as f:
            if f.read(2) == b"MZ":
                import pe  # pylint: disable=import-outside-toplevel  (pe imports this file)
                f.seek(0)
                return pe.PEImage(path, f.read())
        return super().__new__(cls)

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = data = f.read()
        self.path = path
        if data[:4] == b"\0asm":
            raise LoadError("%s is a WebAssembly module: no lifter reads wasm code, and its "
                            "runtime (Node.js's WASI) is no loader the proof models" % path)
        if data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
            raise LoadError("%s is not an ELF file" % path)
        self.endian = e = "<" if data[5] == 1 else ">"
        self.wide = data[4] == 2  # ELFCLASS64
        self.word = 8 if self.wide else 4
        w = "Q" if self.wide else "I"
        self.type, self.machine = struct.unpack_from(e + "HH", data, 16)
        if self.machine not in MACHINES:
            raise LoadError("%s is code for e_machine %d, which no lifter reads" % (path,
                                                                                   self.machine))
        self.isa, self.types = MACHINES[self.machine]
        if self.isa == "ppc64" and e == "<":
            self.isa = "ppc64el"  # ELFv2; big-endian ppc64 is ELFv1, with function descriptors
        after = 24 + self.word  # e_phoff follows e_entry
        phoff, shoff, self.flags = struct.unpack_from(e + w + w + "I", data, after)
        if self.isa == "mips":
            self.isa = ("mips64" if self.wide else "mips") + ("el" if e == "<" else "")
        if self.isa == "arm":
            # EF_ARM_ABI_FLOAT_HARD: armhf's VFP calling convention; else armel's soft float.
            self.isa = "armhf" if self.flags & 0x400 else "armel"
        # ELFv1 (big-endian ppc64, whose e_flags say 1 or nothing): a
        # function's symbol is its descriptor, the words (entry, TOC, env)
        # that a caller loads before its call.
        self.descriptors = self.isa == "ppc64" and self.flags & 3 != 2
        if self.descriptors:  # there JMP_SLOT copies a whole descriptor into its slot
            self.types = dict(self.types, bind=(20, 38))
        phentsize, phnum, self.shentsize, self.shnum = struct.unpack_from(
            e + "HHHH", data, after + 2 * self.word + 6)
        self.shoff = shoff
        self.segments, dynamic, loads, self.relro = [], [], [], []
        interpreter = False
        for i in range(phnum):
            if self.wide:
                kind, flags, offset, vaddr, _, filesz, memsz, align = struct.unpack_from(
                    e + "IIQQQQQQ", data, phoff + i * phentsize)
            else:
                kind, offset, vaddr, _, filesz, memsz, flags, align = struct.unpack_from(
                    e + "IIIIIIII", data, phoff + i * phentsize)
            if kind == PT_LOAD:
                self.segments.append((vaddr, offset, filesz, flags))
                loads.append((vaddr, offset, filesz, memsz, align))
            elif kind == PT_DYNAMIC:
                dynamic.append((vaddr, filesz))
            elif kind == PT_GNU_RELRO:
                self.relro.append((vaddr, memsz))
            elif kind == PT_INTERP:
                interpreter = True
        self._check_segments(loads)
        if len(dynamic) > 1:
            raise LoadError("%s has %d PT_DYNAMIC headers: glibc reads the last, a reader the "
                            "first" % (path, len(dynamic)))
        self.dynamic, self.needed, seen = {}, [], set()
        if dynamic:
            raw = self.mapped(dynamic[0][0], dynamic[0][1])
            entry = e + ("qQ" if self.wide else "iI")
            for i in range(0, len(raw) - 2 * self.word + 1, 2 * self.word):
                tag, value = struct.unpack_from(entry, raw, i)
                if tag == 0:
                    break
                if tag == DT["NEEDED"]:
                    self.needed.append(value)
                elif tag in seen:
                    raise LoadError("%s has the dynamic tag 0x%x twice: glibc keeps the last, "
                                    "this reader would keep the first" % (path, tag))
                seen.add(tag)
                self.dynamic[tag] = value
            else:
                raise LoadError("%s's dynamic section has no DT_NULL: glibc reads past it"
                                % path)
        self.relocations = self._relocations()
        self._dependencies = None
        # A program: it names its loader, and glibc would not load it as a
        # library (ET_EXEC, or a PIE, which dlopen refuses since 2.30).
        self.program = interpreter and (self.type == 2 or
                                        self.dynamic.get(DT["FLAGS_1"], 0) & 0x08000000 != 0)

    def _check_segments(self, loads):
        """PT_LOAD segments glibc maps as this reader reads them: in
        ascending order, and no page of one mapped again by another from
        other bytes of the file, or zero-filled by an earlier one's
        .bss. A page is the largest p_align (at least 4 KiB): the linker
        laid the file out for pages that large."""
        page = max([4096] + [load[4] for load in loads])
        for i, a in enumerate(loads):
            for b in loads[i + 1:]:
                if a[0] < b[0] + b[3] and b[0] < a[0] + a[3]:
                    raise LoadError("%s's PT_LOAD segments at 0x%x and 0x%x overlap: glibc maps "
                                    "the later over the earlier" % (self.path, a[0], b[0]))
                last_page_of_a = (a[0] + max(a[3], 1) - 1) // page
                if b[0] // page <= last_page_of_a and (a[1] - a[0] != b[1] - b[0] or
                                                      a[3] != a[2]):
                    raise LoadError("%s's PT_LOAD segments at 0x%x and 0x%x share a page "
                                    "(0x%x bytes) with other bytes of the file: glibc maps the "
                                    "later over the earlier" % (self.path, a[0], b[0], page))
        for before, after in zip(loads, loads[1:]):
            if after[0] < before[0]:
                raise LoadError("%s's PT_LOAD segments are not in ascending order: glibc maps "
                                "them as they come" % self.path)

    def _record(self, item):
        READS.setdefault(os.path.realpath(self.path), set()).add(item)

    # -- bytes

    def segment(self, address, size):
        for vaddr, offset, filesz, flags in self.segments:
            if vaddr <= address and address + size <= vaddr + filesz:
                return offset + address - vaddr, flags
        raise LoadError("0x%x (%d bytes) is not among the bytes %s loads from the file "
                        "(zero-filled or not mapped)" % (address, size, self.path))

    def loaded_after(self, address):
        """How many of the bytes from ADDRESS to the end of its segment are
        loaded from the file (0 where none is)."""
        for vaddr, _, filesz, _ in self.segments:
            if vaddr <= address < vaddr + filesz:
                return vaddr + filesz - address
        return 0

    def mapped(self, address, size):
        offset, _ = self.segment(address, size)
        return self.data[offset:offset + size]

    def written_by_relocation(self, address, size):
        return [r for r in self.relocations if r[0] < address + size and address < r[0] + r[1]]

    def code(self, address, size):
        """The bytes of a function, as loaded and never relocated."""
        _, flags = self.segment(address, size)
        if not flags & PF_X:
            raise LoadError("the code at 0x%x is in a segment that is not executable" % address)
        if self.written_by_relocation(address, size):
            raise LoadError("a dynamic relocation writes the code at 0x%x" % address)
        self._record(("bytes", address, self.mapped(address, size)))
        return self.mapped(address, size)

    def constant(self, address, size):
        """SIZE bytes the code loads: read-only and unrelocated."""
        _, flags = self.segment(address, size)
        if flags & PF_W:
            raise LoadError("a load from 0x%x, in a writable segment" % address)
        if self.written_by_relocation(address, size):
            raise LoadError("a load from 0x%x, which a dynamic relocation writes" % address)
        self._record(("bytes", address, self.mapped(address, size)))
        return self.mapped(address, size)

    # -- symbols

    def _string(self, offset):
        strtab = self.segment(self.dynamic[DT["STRTAB"]], 1)[0]
        end = self.data.index(b"\0", strtab + offset)
        return self.data[strtab + offset:end].decode()

    def _symbol(self, index):
        """(name, value, size, type, section index) of dynamic symbol INDEX."""
        size = 24 if self.wide else 16
        offset = self.segment(self.dynamic[DT["SYMTAB"]] + size * index, size)[0]
        return self._symbol_at(offset, self._string)

    def _symbol_at(self, offset, string):
        """(name, value, size, type, section index) of the symbol at OFFSET."""
        if self.wide:
            name, info, _, shndx, value, size = struct.unpack_from(self.endian + "IBBHQQ",
                                                                   self.data, offset)
        else:
            name, value, size, info, _, shndx = struct.unpack_from(self.endian + "IIIBBH",
                                                                   self.data, offset)
        return string(name), value, size, info & 0xF, shndx

    def _candidates(self, name):
        """The dynamic symbols a lookup of NAME reaches, as the loader walks
        its hash table."""
        if DT["GNU_HASH"] in self.dynamic:
            base = self.segment(self.dynamic[DT["GNU_HASH"]], 16)[0]
            e = self.endian
            nbuckets, symoffset, bloom_size, bloom_shift = struct.unpack_from(e + "IIII",
                                                                              self.data, base)
            h = gnu_hash(name)
            bits = 8 * self.word
            word, = struct.unpack_from(e + ("Q" if self.wide else "I"), self.data,
                                       base + 16 + self.word * ((h // bits) % bloom_size))
            if not (word >> (h % bits)) & (word >> ((h >> bloom_shift) % bits)) & 1:
                return []
            buckets = base + 16 + self.word * bloom_size
            index, = struct.unpack_from(e + "I", self.data, buckets + 4 * (h % nbuckets))
            found = []
            while index >= symoffset and index:
                chained, = struct.unpack_from(e + "I", self.data,
                                              buckets + 4 * nbuckets + 4 * (index - symoffset))
                if chained | 1 == h | 1:
                    found.append(index)
                if chained & 1:
                    break
                index += 1
            return found
        if DT["HASH"] in self.dynamic:
            base = self.segment(self.dynamic[DT["HASH"]], 8)[0]
            nbucket, _ = struct.unpack_from(self.endian + "II", self.data, base)
            index, = struct.unpack_from(self.endian + "I", self.data,
                                        base + 8 + 4 * (sysv_hash(name) % nbucket))
            found, seen = [], set()
            while index and index not in seen:
                seen.add(index)
                found.append(index)
                index, = struct.unpack_from(self.endian + "I", self.data,
                                            base + 8 + 4 * nbucket + 4 * index)
            return found
        return []

    def function(self, name):
        """(address, size, where it was found) of the function NAME."""
        found = []
        if DT["SYMTAB"] in self.dynamic:
            found = [s for s in map(self._symbol, self._candidates(name))
                     if s[0] == name and s[4] != 0]
        where = "the dynamic symbol"
        if not found:  # not exported: a program's own function, or an object's
            found, where = self._symtab(name), ".symtab"
        if not found:
            raise LoadError("%s defines no function %s" % (self.path, name))
        if len(found) > 1:
            raise LoadError("%s defines %s %d times (%s): which one a caller gets depends on its "
                            "version" % (self.path, name, len(found), where))
        _, value, size, kind, _ = found[0]
        if kind != STT_FUNC or size == 0:
            raise LoadError("%s's %s is not a function of known size (type %d, size %d)"
                            % (where, name, kind, size))
        if where == "the dynamic symbol":
            self._record(("entry", name, value))
        if self.descriptors:  # the code's size, and its entry from the descriptor
            value, self.toc[name] = self.descriptor(value)
        return value, size, where

    def descriptor(self, address):
        """(entry, TOC) of ELFv1's function descriptor at ADDRESS, as the
        loader leaves them: each word an address in the file, which one
        relative relocation writes (its addend) or none does."""
        words = []
        for at in (address, address + 8):
            writers = self.written_by_relocation(at, 8)
            if not writers:
                words.append(struct.unpack(self.endian + "Q", self.mapped(at, 8))[0])
            elif len(writers) == 1 and writers[0][0] == at and \
                    writers[0][2] == self.types["relative"]:
                words.append(self.addends[at])
            else:
                raise LoadError("the descriptor word 0x%x is written by %d relocation(s), not "
                                "by one relative one" % (at, len(writers)))
        return tuple(words)

    def relocated_address(self, address):
        """The address the word at ADDRESS holds once loaded, where one
        relative relocation writes it (its addend; the loader adds the load
        bias): 32-bit PowerPC's .got2 words, through which its PIC code
        reaches its constants. The word must stay as the loader left it
        (PT_GNU_RELRO). Anything else raises LoadError."""
        writers = self.written_by_relocation(address, self.word)
        if len(writers) != 1 or writers[0][0] != address or \
                writers[0][2] != self.types.get("relative"):
            raise LoadError("the word 0x%x is written by %d relocation(s), not by one relative "
                            "one" % (address, len(writers)))
        if not any(start <= address and address + self.word <= start + size
                   for start, size in self.relro):
            raise LoadError("the word 0x%x, which a relative relocation writes, is not in "
                            "PT_GNU_RELRO: it stays writable once loaded" % address)
        return self.addends[address]

    def _symtab(self, name):
        """A program's own symbols: the static linker bound its calls."""
        found, e = [], self.endian
        header = e + ("IIQQQQI" if self.wide else "IIIIIII")
        entry = 24 if self.wide else 16
        for i in range(self.shnum):
            _, kind, _, _, offset, size, link = struct.unpack_from(
                header, self.data, self.shoff + i * self.shentsize)
            if kind != 2:  # SHT_SYMTAB
                continue
            strtab = struct.unpack_from(header, self.data, self.shoff + link * self.shentsize)[4]

            def string(n, strtab=strtab):
                end = self.data.index(b"\0", strtab + n)
                return self.data[strtab + n:end].decode(errors="replace")
            for s in range(offset, offset + size, entry):
                symbol = self._symbol_at(s, string)
                if symbol[0] == name and symbol[4]:
                    found.append(symbol)
        return found

    # -- relocations

    def _relocations(self):
        """[(address, bytes written, type, symbol index)] of every dynamic
        relocation the loader applies."""
        out, entries = [], set()
        self.addends, self.toc = {}, {}
        e, word = self.endian, self.word
        plt_kind = "RELA" if self.dynamic.get(DT["PLTREL"], DT["RELA"]) == DT["RELA"] else "REL"
        for table, size, kind in (("RELA", "RELASZ", "RELA"), ("REL", "RELSZ", "REL"),
                                  ("JMPREL", "PLTRELSZ", plt_kind)):
            if DT[table] not in self.dynamic:
                continue
            start = self.dynamic[DT[table]]
            raw = self.mapped(start, self.dynamic.get(DT[size], 0))
            length = word * (3 if kind == "RELA" else 2)
            for i in range(0, len(raw) - length + 1, length):
                # Where DT_RELASZ takes in .rela.plt too (RISC-V's linker
                # does that), the loader applies each entry once.
                if start + i in entries:
                    continue
                entries.add(start + i)
                offset, info = struct.unpack_from(e + ("QQ" if self.wide else "II"), raw, i)
                if self.isa.startswith("mips64"):
                    # n64's r_info: a 32-bit symbol, then one byte each of
                    # r_ssym, r_type3, r_type2 and r_type, in file order;
                    # the first type says what the entry writes.
                    raw_info = struct.pack(e + "Q", info)
                    symbol, = struct.unpack_from(e + "I", raw_info)
                    kind_ = raw_info[7]
                elif self.wide:
                    kind_, symbol = info & 0xFFFFFFFF, info >> 32
                else:
                    kind_, symbol = info & 0xFF, info >> 8
                if kind == "RELA":
                    self.addends[offset], = struct.unpack_from(e + ("q" if self.wide else "i"),
                                                               raw, i + 2 * word)
                written = word
                if kind_ == self.types["copy"]:
                    written = max(word, self._symbol(symbol)[2])
                out.append((offset, written, kind_, symbol))
        if DT["RELR"] in self.dynamic:
            raw = self.mapped(self.dynamic[DT["RELR"]], self.dynamic.get(DT["RELRSZ"], 0))
            where, bits = 0, 8 * word - 1
            for i in range(0, len(raw) - word + 1, word):
                entry, = struct.unpack_from(e + ("Q" if self.wide else "I"), raw, i)
                if entry & 1 == 0:
                    out.append((entry, word, RELR, 0))
                    where = entry + word
                else:
                    for bit in range(1, bits + 1):
                        if entry >> bit & 1:
                            out.append((where + word * (bit - 1), word, RELR, 0))
                    where += bits * word
        return out

    def mips_got(self, slot):
        """MIPS binds its GOT without relocations: of its DT_PLTGOT words,
        the first DT_MIPS_LOCAL_GOTNO are local (the loader adds the load
        bias: each holds an address in the file), and each one after is
        the address of the dynamic symbol DT_MIPS_GOTSYM + its index among
        them. ("local", address) or ("symbol", name, section index), or
        None outside the GOT; a symbol's word is ("symbol", name, section
        index, symbol index)."""
        if self.machine != 8 or DT["PLTGOT"] not in self.dynamic:
            return None
        base, local = self.dynamic[DT["PLTGOT"]], self.dynamic.get(DT["MIPS_LOCAL_GOTNO"], 0)
        count = local + self.dynamic.get(DT["MIPS_SYMTABNO"], 0) - \
            self.dynamic.get(DT["MIPS_GOTSYM"], 0)
        index, rest = divmod(slot - base, self.word)
        if rest or not 0 <= index < count:
            return None
        if self.written_by_relocation(slot, self.word):
            raise LoadError("the GOT word 0x%x is also written by a relocation" % slot)
        if index < local:
            word, = struct.unpack(self.endian + ("Q" if self.wide else "I"),
                                  self.mapped(slot, self.word))
            return ("local", word)
        symbol = self.dynamic[DT["MIPS_GOTSYM"]] + index - local
        name, _, _, _, shndx = self._symbol(symbol)
        if shndx == 0 and name in ("exp", "expm1"):
            self._bind(slot, name, symbol)
        return ("symbol", name, shndx, symbol)

    def slot_symbol(self, slot):
        """The function a call through the GOT slot at SLOT reaches: the
        undefined symbol bound there, which must bind to libm's."""
        got = self.mips_got(slot)
        if got is not None:
            if got[0] != "symbol" or got[2] != 0:
                raise LoadError("the call's GOT word 0x%x is %s, not an undefined function"
                                % (slot, "a local one" if got[0] == "local" else got[1]))
            name, index = got[1], got[3]
        else:
            writers = self.written_by_relocation(slot, self.word)
            if len(writers) != 1 or writers[0][0] != slot or \
                    writers[0][2] not in self.types["bind"]:
                raise LoadError("the call's slot 0x%x is written by %d relocation(s), not by one "
                                "GLOB_DAT or JUMP_SLOT" % (slot, len(writers)))
            index = writers[0][3]
            name, _, _, _, shndx = self._symbol(index)
            if shndx != 0:
                raise LoadError("the call's slot 0x%x names %s, which the file defines itself"
                                % (slot, name))
            if not any(start <= slot and slot + self.word <= start + size
                       for start, size in self.relro) and name in ("exp", "expm1") \
                    and self.isa not in WRITABLE_GOT:
                raise BindError("the call's slot 0x%x is not in PT_GNU_RELRO: it stays writable "
                                "once loaded" % slot)
        if name in ("exp", "expm1"):  # any other the lifter refuses, naming it
            self._bind(slot, name, index)
        return name

    def _bind(self, slot, name, index):
        """The GOT word SLOT holds the undefined symbol NAME (dynamic symbol
        INDEX): it must bind to libm's, and the model run checks it does."""
        try:
            self.check_dependencies()
            version = self.libm_version(name, index)
        except LoadError as e:
            raise BindError(str(e)) from e
        self._record(("slot", slot, name, version))

    # -- what else the loader binds and runs

    def _symbol_count(self):
        """The number of dynamic symbols, as the hash table gives it."""
        if self.machine == 8 and DT["MIPS_SYMTABNO"] in self.dynamic:
            return self.dynamic[DT["MIPS_SYMTABNO"]]
        e = self.endian
        if DT["GNU_HASH"] in self.dynamic:
            base = self.segment(self.dynamic[DT["GNU_HASH"]], 16)[0]
            nbuckets, symoffset, bloom_size, _ = struct.unpack_from(e + "IIII", self.data, base)
            buckets = base + 16 + self.word * bloom_size
            last = max(struct.unpack_from(e + "%dI" % nbuckets, self.data, buckets) + (0,))
            if last < symoffset:
                return symoffset
            chains = buckets + 4 * nbuckets
            while not struct.unpack_from(e + "I", self.data,
                                         chains + 4 * (last - symoffset))[0] & 1:
                last += 1
            return last + 1
        if DT["HASH"] in self.dynamic:
            return struct.unpack_from(e + "I", self.data,
                                      self.segment(self.dynamic[DT["HASH"]], 8)[0] + 4)[0]
        raise LoadError("%s has no hash table: no symbol can be looked up" % self.path)

    def _needed_versions(self):
        """{version index: (file, version name)} of DT_VERNEED."""
        out = {}
        if DT["VERNEED"] not in self.dynamic:
            return out
        e, at = self.endian, self.segment(self.dynamic[DT["VERNEED"]], 16)[0]
        for _ in range(self.dynamic.get(DT["VERNEEDNUM"], 0)):
            _, count, file_name, aux, following = struct.unpack_from(e + "HHIII", self.data, at)
            where = at + aux
            for _ in range(count):
                _, _, index, name, after = struct.unpack_from(e + "IHHII", self.data, where)
                out[index & 0x7FFF] = (self._string(file_name), self._string(name))
                where += after
            if not following:
                break
            at += following
        return out

    def libm_version(self, name, index):
        """The version of libm.so.6 (GLIBC_2.x) that the undefined symbol
        NAME, dynamic symbol INDEX, needs."""
        if DT["VERSYM"] not in self.dynamic:
            raise LoadError("%s's %s has no symbol version: any library searched before libm "
                            "could supply it" % (self.path, name))
        versym, = struct.unpack_from(self.endian + "H", self.data, self.segment(
            self.dynamic[DT["VERSYM"]] + 2 * index, 2)[0])
        file_name, version = self._needed_versions().get(versym & 0x7FFF, (None, None))
        if file_name != LIBM_FILE or not version.startswith("GLIBC_2."):
            raise LoadError("%s's %s needs the version %s of %s, not a GLIBC_2 version of %s"
                            % (self.path, name, version, file_name, LIBM_FILE))
        return version

    def check_dependencies(self):
        """What the loader loads and runs for this file besides its code:
        only libm, libc and the loader needed, no filter or audit library,
        no code of its own at load or unload but the startup files'
        (one entry each in DT_INIT_ARRAY and DT_FINI_ARRAY), and no
        undefined symbol but exp, expm1 and the startup files' (module
        docstring)."""
        if self._dependencies is None:
            self._dependencies = self._find_dependency_problem()
        if self._dependencies:
            raise LoadError(self._dependencies)

    def _find_dependency_problem(self):
        allowed = NEEDED | (PROGRAM_NEEDED if self.program else set())
        for offset in self.needed:
            name = self._string(offset)
            if name not in allowed:
                return ("%s needs %s: a library of its own may come ahead of libm in the lookup "
                        "of exp and expm1 (only libm, libc and the loader are allowed)"
                        % (self.path, name))
        for tag in FOREIGN_CODE:
            if DT[tag] in self.dynamic and not (self.program and tag.startswith("PREINIT")):
                return "%s has DT_%s: glibc loads or runs code for it that is not the file's" % (
                    self.path, tag)
        if self.program:
            # A program's own code (main, its constructors) is the caller's,
            # which the contract leaves to the caller: only what binds its
            # calls of exp and expm1 is checked.
            return None
        for tag in ("INIT_ARRAYSZ", "FINI_ARRAYSZ"):
            if self.dynamic.get(DT[tag], 0) > self.word:
                return ("%s's DT_%s holds %d entries: the startup files give one (frame_dummy, "
                        "__do_global_dtors_aux); another is code of the library's own that the "
                        "loader runs, which the proof does not read" % (
                            self.path, tag[:-2], self.dynamic[DT[tag]] // self.word))
        if DT["SYMTAB"] in self.dynamic:
            for index in range(1, self._symbol_count()):
                name, _, _, _, shndx = self._symbol(index)
                if shndx == 0 and name and name not in STARTUP_IMPORTS | {"exp", "expm1"}:
                    return ("%s imports %s: its startup code may call nothing but what the "
                            "compilers' startup files name (%s), so that no code it runs at "
                            "load can change what the proof read" % (
                                self.path, name, ", ".join(sorted(STARTUP_IMPORTS))))
        return None


def wrapped(code, address, image):
    """CODE as the .text of a minimal relocatable ELF file at ADDRESS, for
    IMAGE's class, machine, byte order and flags (RISC-V's say which
    extensions the code may use), so that each decoder reads exactly the
    loaded bytes and nothing else of the file."""
    e = image.endian
    names = b"\0.text\0.shstrtab\0"
    header_size = 64 if image.wide else 52
    section_size = 64 if image.wide else 40
    w = "Q" if image.wide else "I"
    text_at, names_at = header_size, header_size + len(code)
    headers_at = (names_at + len(names) + 7) // 8 * 8
    header = b"\x7fELF" + bytes([2 if image.wide else 1, 1 if e == "<" else 2, 1]) + \
        b"\0" * 9 + struct.pack(e + "HHI" + w * 3 + "IHHHHHH", ET_REL, image.machine, 1, 0, 0,
                                headers_at, image.flags, header_size, 0, 0, section_size, 3, 2)
    body = header + code + names
    body += b"\0" * (headers_at - len(body))
    section = e + "II" + w * 4 + "II" + w * 2
    text = struct.pack(section, 1, 1, 6, address, text_at, len(code), 0, 0, 16, 0)
    strings = struct.pack(section, 7, 3, 0, 0, names_at, len(names), 0, 0, 1, 0)
    return body + b"\0" * section_size + text + strings
