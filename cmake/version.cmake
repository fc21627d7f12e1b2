# The one place that holds kroma's version: the program's build, the fuzzing build and the
# package all read it from here.
set(KROMA_VERSION_NUMBER 1.3.0)
