#!/usr/bin/env bash
# include_probes.sh CMAKE BUILD_DIR NAME=HEADER...
# Builds the probe target layer_probe_NAME for each argument and passes when
# every build fails because HEADER is not found, and for no other reason.
set -u
cmake=$1
build=$2
shift 2
status=0
for probe in "$@"; do
  name=${probe%%=*}
  header=${probe#*=}
  if output=$("$cmake" --build "$build" --target "layer_probe_$name" 2>&1); then
    echo "FAIL $name: the probe built, so its library reaches $header"
    status=1
  elif grep -Fq -e "$header: No such file or directory" \
                -e "'$header' file not found" <<<"$output"; then
    echo "ok   $name: $header is out of reach"
  else
    echo "FAIL $name: the probe failed, but not on $header:"
    tail -n 20 <<<"$output"
    status=1
  fi
done
exit $status
