// The test executables reuse this target's precompiled header; it needs one source to build it.
