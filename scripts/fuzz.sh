#!/bin/sh
# Runs every fuzz target of a sanitizer build (to come).
set -eu
echo "fuzz: no fuzz targets yet"
