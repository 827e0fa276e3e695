# SPDX-License-Identifier: MIT
#
# Both tails from R, through the shim vmq_r.c:
#   R CMD SHLIB vmq_r.c -lvmq && Rscript example.R
dyn.load(paste0("vmq_r", .Platform$dynlib.ext))
tails <- function(x, mu) {
  n <- length(x)
  r <- .C("vmq_r_exponential", as.double(x), as.double(rep_len(mu, n)), as.integer(n),
          P = double(n), Q = double(n))
  list(P = r$P, Q = r$Q)
}
t <- tails(1.5, 2)
cat(sprintf("P(1.5, 2) = %.17g\nQ(1.5, 2) = %.17g\n", t$P, t$Q))
