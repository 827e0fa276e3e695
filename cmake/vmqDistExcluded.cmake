# SPDX-License-Identifier: MIT
#
# What the release tarball leaves out of what git tracks, each with its
# reason. vmqDist.cmake excludes these paths and nothing else; the test
# release.tarball_contents fails on any other difference (an export-ignore
# in a .gitattributes, say).
set(VMQ_DIST_EXCLUDED
  # The Debian packaging belongs to the Debian source package, which
  # carries it beside the tarball as vmq_X.Y.Z-N.debian.tar.xz.
  debian)
