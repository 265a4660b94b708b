"""Loads libmsakit.so (argv[1]) with ctypes and nothing else, as a Python host would: the
library brings its host routines itself. Checks msakit_version() against argv[2] and makes,
copies and releases a record (MyFree and mystrncpy are called)."""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
lib.msakit_version.restype = ctypes.c_char_p
version = lib.msakit_version().decode()
if version != sys.argv[2]:
    sys.exit(f"msakit_version() is {version!r}, expected {sys.argv[2]!r}")

lib.MSAinit.restype = ctypes.c_void_p
lib.MSAalloc.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int]
lib.MSAduplicate.restype = ctypes.c_void_p
lib.MSAduplicate.argtypes = [ctypes.c_void_p]
lib.MSAdestroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
msa = ctypes.c_void_p(lib.MSAinit())
lib.MSAalloc(msa, 2, 4, 8)
copy = ctypes.c_void_p(lib.MSAduplicate(msa))
lib.MSAdestroy(ctypes.byref(copy))
lib.MSAdestroy(ctypes.byref(msa))
if copy.value is not None or msa.value is not None:
    sys.exit("MSAdestroy left a pointer set")
print(f"ctypes alone ok: msakit {version}")
