// SPDX-License-Identifier: MIT
//
// Both tails from Go, through cgo and the installed header:
//   go run example.go   (cgo asks pkg-config for vmq: set PKG_CONFIG_PATH if needed)
package main

// #cgo pkg-config: vmq
// #include <vmq/cdf/exponential.h>
import "C"

import "fmt"

func main() {
	fmt.Println("P(1.5, 2) =", float64(C.vmq_cdf_exponential_P(1.5, 2.0)))
	fmt.Println("Q(1.5, 2) =", float64(C.vmq_cdf_exponential_Q(1.5, 2.0)))
}
