// SPDX-License-Identifier: MIT
//
// Both tails from Node.js, through the koffi FFI package (npm install koffi):
//   node example.mjs [LIBRARY]      (default: libvmq.so.1)
import koffi from 'koffi';
import { argv } from 'node:process';

const vmq = koffi.load(argv[2] ?? 'libvmq.so.1');
const P = vmq.func('double vmq_cdf_exponential_P(double x, double mu)');
const Q = vmq.func('double vmq_cdf_exponential_Q(double x, double mu)');
console.log('P(1.5, 2) =', P(1.5, 2));
console.log('Q(1.5, 2) =', Q(1.5, 2));
