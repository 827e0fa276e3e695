// SPDX-License-Identifier: MIT
//
//   node run-with-node-wasi.mjs PROGRAM [ARGUMENT...]
//
// Runs a wasm32-wasi program under Node.js's WASI (preview1), with the
// host's file system open at / (the tests read the reference table and the
// documents by absolute path) and the environment passed through. Exits
// with the program's exit status.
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
const instance = await WebAssembly.instantiate(program, wasi.getImportObject());
exit(wasi.start(instance));
