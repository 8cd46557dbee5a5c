#!/usr/bin/env bash
echo "mpi-bench: not built yet" >&2; exit 1
