# SPDX-License-Identifier: MIT
"""A PE DLL (MinGW-w64's) as the Windows loader maps it, for the proof.

The same rules as loaded.py's ELF reader, in PE's terms:

- the file is a DLL (IMAGE_FILE_DLL) for AMD64 or i386, PE32+ or PE32
  to match, whose sections do not overlap once mapped; a section's
  mapped bytes are its raw data, and what lies past its raw data (the
  loader zero-fills it) or outside every section is not read;
- a function's code is the bytes its export (looked up by name in the
  export name table, as GetProcAddress does; a forwarder or a name
  exported twice refuses) covers: on AMD64 the extent its .pdata entry
  (RUNTIME_FUNCTION) gives, on i386 up to the next symbol of the COFF
  symbol table in its section; in an executable section, and no base
  relocation may write it;
- a constant is read from a section that is not writable, and no base
  relocation writes it;
- a call through an import address table slot calls the one import
  that the slot's import lookup entry names (by name, not ordinal), and
  exp and expm1 bind there only to the C runtime's DLL (msvcrt.dll or
  the UCRT's): the loader binds an import by its DLL's name and the
  symbol's, so no other DLL can supply it;
- a direct call (MinGW-w64 links its own exp and expm1 into the DLL,
  from libmingwex.a) reaches exp or expm1 only where the bytes there are
  the toolchain's libmingwex.a member's that defines it, every byte but
  the fields its COFF relocations fill (calls of _errno and
  __mingw_raise_matherr, its constants' addresses): those are taken as
  the static linker's binding of that member's own references. That is
  the assumption: the code there is MinGW-w64's exp or expm1, whose
  behaviour the header's assumptions about libm state and the suite's
  LibmAssumptions check under wine;
- base relocations are of the types DIR64 and HIGHLOW (and ABSOLUTE,
  padding) only: each adds the load delta to one word.

What each lift reads is kept in loaded.READS as the ELF reader keeps it.
Anything else stops with LoadError, naming what it met.
"""

import os
import struct

import loaded
from loaded import LoadError

# IMAGE_FILE_MACHINE_*: the lifter's name, and the ELF e_machine the
# decoders read the code as (loaded.wrapped).
MACHINES = {0x8664: ("x86-64", 62, True), 0x14C: ("i386", 3, False)}
IMAGE_FILE_DLL = 0x2000
SCN_EXECUTE, SCN_WRITE = 0x20000000, 0x80000000
REL_ABSOLUTE, REL_HIGHLOW, REL_DIR64 = 0, 3, 10
# The DLLs whose exp and expm1 are the C runtime's: a call bound there
# reaches the runtime's libm.
CRT_DLLS = {"msvcrt.dll", "ucrtbase.dll", "api-ms-win-crt-math-l1-1-0.dll"}
# Where Debian's MinGW-w64 toolchain keeps the archive the DLL's own exp
# and expm1 come from (mingw-w64-x86-64-dev, mingw-w64-i686-dev).
MINGWEX = {"x86-64": ("/usr/x86_64-w64-mingw32/lib/libmingwex.a", "mingw-w64-x86-64-dev", ""),
           "i386": ("/usr/i686-w64-mingw32/lib/libmingwex.a", "mingw-w64-i686-dev", "_")}
LIBM_NAMES = ("exp", "expm1")


class PEImage:
    """The DLL at PATH as it is mapped: sections, exports, imports and
    base relocations, with the interface of loaded.Image that the
    lifters use."""

    endian = "<"
    flags = 0
    program = False
    convention = "Windows"

    def __init__(self, path, data):
        self.path, self.data = path, data
        try:
            self._read()
        except (struct.error, IndexError, ValueError, UnicodeDecodeError) as e:
            raise LoadError("%s is a PE file cut short or malformed (%s)" % (path, e)) from e

    def _read(self):
        path, data = self.path, self.data
        (lfanew,) = struct.unpack_from("<I", data, 0x3C)
        if data[lfanew:lfanew + 4] != b"PE\0\0":
            raise LoadError("%s has an MZ header but no PE signature" % path)
        coff = lfanew + 4
        machine, nsections, _, self.symbols_at, self.nsymbols, optional_size, \
            characteristics = struct.unpack_from("<HHIIIHH", data, coff)
        if machine not in MACHINES:
            raise LoadError("%s is PE code for machine 0x%x, which no lifter reads"
                            % (path, machine))
        self.isa, self.machine, self.wide = MACHINES[machine]
        self.word = 8 if self.wide else 4
        if not characteristics & IMAGE_FILE_DLL:
            raise LoadError("%s is a PE program, not a DLL: the proof reads the library"
                            % path)
        optional = coff + 20
        magic, = struct.unpack_from("<H", data, optional)
        if magic != (0x20B if self.wide else 0x10B):
            raise LoadError("%s's optional header (magic 0x%x) is not the PE32%s its machine "
                            "wants" % (path, magic, "+" if self.wide else ""))
        if self.wide:
            self.base, = struct.unpack_from("<Q", data, optional + 24)
            count_at = optional + 108
        else:
            self.base, = struct.unpack_from("<I", data, optional + 28)
            count_at = optional + 92
        count, = struct.unpack_from("<I", data, count_at)
        self.directories = [struct.unpack_from("<II", data, count_at + 4 + 8 * i)
                            for i in range(min(count, 16))]
        self.directories += [(0, 0)] * (16 - len(self.directories))
        # Sections, as absolute addresses at the preferred base (the
        # disassembler's addresses): (address, file offset, raw size,
        # virtual size, characteristics, name).
        self.sections = []
        at = optional + optional_size
        for i in range(nsections):
            name, vsize, rva, raw_size, raw_at = struct.unpack_from("<8sIIII", data, at + 40 * i)
            chars, = struct.unpack_from("<I", data, at + 40 * i + 36)
            self.sections.append((self.base + rva, raw_at, min(raw_size, vsize), vsize, chars,
                                  name.rstrip(b"\0").decode(errors="replace")))
        ordered = sorted(self.sections)
        for a, b in zip(ordered, ordered[1:]):
            if a[0] + a[3] > b[0]:
                raise LoadError("%s's sections %s and %s overlap once mapped" % (path, a[5],
                                                                                 b[5]))
        self.relocations = self._base_relocations()
        self.imports = self._imports()
        self.segments = [(s[0], s[1], s[2], s[4]) for s in self.sections]

    def _record(self, item):
        loaded.READS.setdefault(os.path.realpath(self.path), set()).add(item)

    def directory(self, index):
        """(address, size) of data directory INDEX, or None."""
        rva, size = self.directories[index]
        return (self.base + rva, size) if rva else None

    # -- bytes

    def section(self, address, size):
        for vaddr, offset, raw, _, chars, name in self.sections:
            if vaddr <= address and address + size <= vaddr + raw:
                return offset + address - vaddr, chars, name
        raise LoadError("0x%x (%d bytes) is not among the bytes %s maps from the file "
                        "(zero-filled or not mapped)" % (address, size, self.path))

    def mapped(self, address, size):
        offset = self.section(address, size)[0]
        return self.data[offset:offset + size]

    def word_at(self, address, size=4):
        return int.from_bytes(self.mapped(address, size), "little")

    def string(self, address):
        offset = self.section(address, 1)[0]
        return self.data[offset:self.data.index(b"\0", offset)].decode(errors="replace")

    def written_by_relocation(self, address, size):
        return [r for r in self.relocations if r[0] < address + size and address < r[0] + r[1]]

    def code(self, address, size):
        """The bytes of a function, as mapped and never relocated; in i386
        code, which addresses its constants absolutely, relocated only where
        the lift takes each relocated field for the absolute address of a
        memory operand (i386/lift.py)."""
        _, chars, name = self.section(address, size)
        if not chars & SCN_EXECUTE:
            raise LoadError("the code at 0x%x is in %s, which is not executable"
                            % (address, name))
        if self.written_by_relocation(address, size) and self.isa != "i386":
            raise LoadError("a base relocation writes the code at 0x%x: the loader adds its "
                            "load delta to an absolute address there" % address)
        self._record(("bytes", address, self.mapped(address, size)))
        return self.mapped(address, size)

    def constant(self, address, size):
        """SIZE bytes the code loads: read-only and unrelocated."""
        _, chars, name = self.section(address, size)
        if chars & SCN_WRITE:
            raise LoadError("a load from 0x%x, in a writable section (%s)" % (address, name))
        if self.written_by_relocation(address, size):
            raise LoadError("a load from 0x%x, which a base relocation writes" % address)
        self._record(("bytes", address, self.mapped(address, size)))
        return self.mapped(address, size)

    # -- base relocations

    def _base_relocations(self):
        """[(address, bytes written, type, None)] of every base relocation."""
        out, where = [], self.directory(5)
        if where is None:
            return out
        at, end = where[0], where[0] + where[1]
        while at + 8 <= end:
            page, block = struct.unpack("<II", self.mapped(at, 8))
            if block < 8:
                raise LoadError("%s's base relocation block at 0x%x has size %d"
                                % (self.path, at, block))
            for i in range(8, block - 1, 2):
                entry = self.word_at(at + i, 2)
                kind, offset = entry >> 12, entry & 0xFFF
                if kind == REL_ABSOLUTE:
                    continue
                if kind not in (REL_HIGHLOW, REL_DIR64):
                    raise LoadError("%s has a base relocation of type %d: only DIR64 and "
                                    "HIGHLOW are read" % (self.path, kind))
                out.append((self.base + page + offset, 8 if kind == REL_DIR64 else 4, kind,
                            None))
            at += block
        return out

    # -- exports

    def function(self, name):
        """(address, size, where it was found) of the exported function NAME."""
        where = self.directory(0)
        if where is None:
            raise LoadError("%s exports nothing" % self.path)
        fields = struct.unpack("<IIHHIIIIIII", self.mapped(where[0], 40))
        ordinal_base, nfunctions, nnames, functions, names, ordinals = fields[5:]
        found = []
        for i in range(nnames):
            if self.string(self.base + self.word_at(self.base + names + 4 * i)) == name:
                found.append(self.word_at(self.base + ordinals + 2 * i, 2))
        if not found:
            raise LoadError("%s exports no function %s" % (self.path, name))
        if len(found) > 1:
            raise LoadError("%s exports %s %d times: which one GetProcAddress finds depends on "
                            "its search" % (self.path, name, len(found)))
        if found[0] >= nfunctions:
            raise LoadError("%s's export %s has ordinal %d, past its %d functions"
                            % (self.path, name, found[0] + ordinal_base, nfunctions))
        address = self.base + self.word_at(self.base + functions + 4 * found[0])
        if where[0] <= address < where[0] + where[1]:
            raise LoadError("%s's export %s is a forwarder to another DLL" % (self.path, name))
        size = self._extent(address, name)
        self._record(("entry", name, address))
        return address, size, "the export"

    def _extent(self, address, name):
        """The bytes of the function at ADDRESS: its .pdata entry on AMD64,
        else up to the next symbol of the COFF symbol table in its section."""
        if self.wide:
            where = self.directory(3)
            if where is None:
                raise LoadError("%s has no .pdata: %s's extent is unknown" % (self.path, name))
            for i in range(0, where[1] - 11, 12):
                begin, end, _ = struct.unpack("<III", self.mapped(where[0] + i, 12))
                if self.base + begin == address:
                    return end - begin
            raise LoadError("%s's .pdata has no entry for %s at 0x%x" % (self.path, name,
                                                                       address))
        number = [i for i, s in enumerate(self.sections) if s[0] <= address < s[0] + s[3]]
        after = [a for a, n in self._coff_symbols() if a > address and [n - 1] == number]
        if not after:
            raise LoadError("%s has no COFF symbol after %s: its extent is unknown"
                            % (self.path, name))
        return min(after) - address

    def _coff_symbols(self):
        """(address, section number) of each COFF symbol in a section."""
        if not self.symbols_at:
            return []
        out = []
        i = 0
        while i < self.nsymbols:
            _, value, number, _, _, aux = struct.unpack_from("<8sIhHBB", self.data,
                                                            self.symbols_at + 18 * i)
            if 0 < number <= len(self.sections):
                out.append((self.sections[number - 1][0] + value, number))
            i += 1 + aux
        return out

    # -- imports

    def _imports(self):
        """{IAT slot address: (DLL name, symbol name or None for an ordinal)}."""
        out, where = {}, self.directory(1)
        if where is None:
            return out
        at = where[0]
        while True:
            lookup, _, _, dll, first = struct.unpack("<IIIII", self.mapped(at, 20))
            if not (lookup or dll or first):
                break
            dll_name = self.string(self.base + dll).lower()
            table = self.base + (lookup or first)
            for i in range(0, 1 << 16):
                entry = self.word_at(table + self.word * i, self.word)
                if entry == 0:
                    break
                slot = self.base + first + self.word * i
                by_ordinal = entry >> (8 * self.word - 1)
                out[slot] = (dll_name, None if by_ordinal else
                             self.string(self.base + (entry & 0x7FFFFFFF) + 2))
            at += 20
        return out

    def slot_symbol(self, slot):
        """The function a call through the IAT slot at SLOT reaches: the one
        import its lookup entry names; exp and expm1 only from the C
        runtime's DLL."""
        if slot not in self.imports:
            raise LoadError("0x%x is no import address table slot of %s" % (slot, self.path))
        dll, name = self.imports[slot]
        if name is None:
            raise LoadError("the call's slot 0x%x imports an ordinal of %s" % (slot, dll))
        if self.written_by_relocation(slot, self.word):
            raise loaded.BindError("the call's slot 0x%x is also written by a base relocation"
                                   % slot)
        if name in LIBM_NAMES:
            if dll not in CRT_DLLS:
                raise loaded.BindError("the call's slot 0x%x imports %s from %s, not from the C "
                                       "runtime (%s)" % (slot, name, dll,
                                                         ", ".join(sorted(CRT_DLLS))))
            self._record(("slot", slot, name, dll))
        return name

    # -- the DLL's own exp and expm1

    def callee(self, address):
        """The name of the libm function (exp or expm1) that a direct call of
        ADDRESS reaches: MinGW-w64's own, linked in from libmingwex.a,
        where the bytes there are that member's (module docstring). None
        where they are neither."""
        for name in LIBM_NAMES:
            text, masked = mingwex_function(self.isa, name)
            try:
                _, chars, _ = self.section(address, len(text))
            except LoadError:
                continue
            here = self.mapped(address, len(text))
            # A base relocation may write only the fields the member's own
            # relocations fill (i386's absolute addresses).
            written = {a - address + i for a, size, _, _ in
                       self.written_by_relocation(address, len(text)) for i in range(size)}
            if chars & SCN_EXECUTE and written <= masked and \
                    all(a == b or i in masked for i, (a, b) in enumerate(zip(text, here))):
                self._record(("bytes", address, here))
                return name
        return None


def archive_members(path):
    """{member name: bytes} of the ar archive at PATH."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"!<arch>\n":
        raise LoadError("%s is not an ar archive" % path)
    out, at, names = {}, 8, b""
    while at + 60 <= len(data):
        name, size = data[at:at + 16].decode().strip(), int(data[at + 48:at + 58])
        body = data[at + 60:at + 60 + size]
        if name == "//":
            names = body
        elif name.startswith("/") and name[1:].isdigit():
            start = int(name[1:])
            name = names[start:names.index(b"/\n", start)].decode()
        out[name.rstrip("/")] = body
        at += 60 + size + (size & 1)
    return out


_MINGWEX = {}


def mingwex_function(isa, name):
    """(bytes, {offsets a relocation fills}) of NAME in the toolchain's
    libmingwex.a: from its symbol to the end of its section."""
    key = (isa, name)
    if key in _MINGWEX:
        return _MINGWEX[key]
    path, package, prefix = MINGWEX[isa]
    if not os.path.exists(path):
        raise LoadError("%s is not installed (Debian: %s): the DLL's own %s cannot be told to "
                        "be MinGW-w64's" % (path, package, name))
    wanted = (prefix + name).encode()
    for member, obj in archive_members(path).items():
        if not member.endswith(".o"):
            continue
        _, _, _, symbols_at, nsymbols, optional_size, _ = struct.unpack_from(
            "<HHIIIHH", obj, 0)
        strings = symbols_at + 18 * nsymbols
        i = 0
        while i < nsymbols:
            raw, value, number, _, storage, aux = struct.unpack_from("<8sIhHBB", obj,
                                                                     symbols_at + 18 * i)
            if raw[:4] == b"\0\0\0\0":
                off = strings + struct.unpack_from("<I", raw, 4)[0]
                symbol = obj[off:obj.index(b"\0", off)]
            else:
                symbol = raw.rstrip(b"\0")
            if symbol == wanted and number > 0 and storage == 2:  # external, defined
                at = 20 + optional_size + 40 * (number - 1)
                size, raw_at, relocs_at = struct.unpack_from("<III", obj, at + 16)
                nrelocs, = struct.unpack_from("<H", obj, at + 32)
                text = obj[raw_at + value:raw_at + size]
                masked = set()
                for r in range(nrelocs):
                    where, _, kind = struct.unpack_from("<IIH", obj, relocs_at + 10 * r)
                    width = 8 if isa == "x86-64" and kind == 1 else 4  # ADDR64, else 32 bits
                    masked.update(range(where - value, where - value + width))
                _MINGWEX[key] = (text, masked)
                return _MINGWEX[key]
            i += 1 + aux
    raise LoadError("%s defines no %s" % (path, prefix + name))
