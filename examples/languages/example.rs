// SPDX-License-Identifier: MIT
//
// Both tails from Rust, declared by hand (two functions need no bindgen):
//   rustc example.rs -l vmq -o example_rs && ./example_rs
use std::os::raw::c_double;

extern "C" {
    fn vmq_cdf_exponential_P(x: c_double, mu: c_double) -> c_double;
    fn vmq_cdf_exponential_Q(x: c_double, mu: c_double) -> c_double;
}

fn main() {
    // The functions are pure C with no preconditions: any pair of doubles is valid.
    let (p, q) = unsafe { (vmq_cdf_exponential_P(1.5, 2.0), vmq_cdf_exponential_Q(1.5, 2.0)) };
    println!("P(1.5, 2) = {}", p);
    println!("Q(1.5, 2) = {}", q);
}
