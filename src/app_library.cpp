// The shared library App: every area library is linked into it whole, so the host program and
// anything else that loads App see one copy of each singleton.
