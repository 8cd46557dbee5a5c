#!/usr/bin/env bash
echo "compare: not built yet" >&2; exit 1
