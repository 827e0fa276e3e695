// SPDX-License-Identifier: MIT
//
//   node run-with-node-wasi.mjs PROGRAM [ARGUMENT...]
//
// Runs a wasm32-wasi program under Node.js's WASI (preview1), with the
// host's file system open at / (the tests read the reference table and the
// documents by absolute path) and the environment passed through. Exits
// with the program's exit status. Written for Debian 12's Node.js 18 as for
// later ones: the imports are wasi.wasiImport (getImportObject() came with
// Node.js 19.8), and the version option is the one later ones require.
import { readFile } from 'node:fs/promises';
import { argv, env, exit } from 'node:process';
import { WASI } from 'node:wasi';

const wasi = new WASI({
  version: 'preview1',
  args: argv.slice(2),
  env,
  preopens: { '/': '/' },
  returnOnExit: true,
});
const program = await WebAssembly.compile(await readFile(argv[2]));
const instance = await WebAssembly.instantiate(program, { wasi_snapshot_preview1: wasi.wasiImport });
exit(wasi.start(instance));
