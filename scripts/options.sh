# Sourced by the scripts called as  script [cmake options...] [-- ctest options...]:
# split_options "$@" puts what comes before the first -- into cmake_options and what follows it
# into ctest_options.
split_options() {
  cmake_options=()
  ctest_options=()
  while [[ $# -gt 0 ]]; do
    if [[ "$1" == "--" ]]; then
      shift
      ctest_options=("$@")
      return
    fi
    cmake_options+=("$1")
    shift
  done
}
