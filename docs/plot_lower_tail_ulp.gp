# SPDX-License-Identifier: MIT
#
# ULP error of the lower tail against x/mu: vmq (-expm1) beside the textbook
# 1 - exp. Data: vmq_accuracy_report --plot-data FILE.
#
#   gnuplot -e "data='lower_tail_ulp.dat'; out='docs/lower_tail_ulp.png'" docs/plot_lower_tail_ulp.gp

if (!exists("data")) data = "lower_tail_ulp.dat"
if (!exists("out")) out = "docs/lower_tail_ulp.png"

set terminal pngcairo size 900,520 font "DejaVu Sans,11"
set output out
set title "Lower tail P = Pr(X <= x): error against the exact tail at the rounded quotient"
set xlabel "x / mu"
set ylabel "error (ULP)"
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set xrange [1e-20:700]
set yrange [1e-3:1e17]
set grid
set key top right
at_least(v) = v < 1e-3 ? 1e-3 : v
plot data using 1:(at_least($3)) with points pt 7 ps 0.3 lc rgb "#d62728" title "textbook 1 - exp(-x/mu)", \
     data using 1:(at_least($2)) with points pt 7 ps 0.3 lc rgb "#1f77b4" title "vmq -expm1(-x/mu)", \
     1 with lines dt 2 lc rgb "black" title "1 ULP"
