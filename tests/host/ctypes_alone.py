"""Loads libmsakit.so (argv[1]) with ctypes and nothing else, as a Python host would: the
library brings its host routines itself. Checks msakit_version() against argv[2] and makes,
copies and releases a record (MyFree and mystrncpy are called), then reads an empty file with
msakit_read_memory: the error comes back and the interpreter goes on."""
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


class Error(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("number", ctypes.c_int), ("line", ctypes.c_long),
                ("text", ctypes.c_char_p), ("file", ctypes.c_char_p)]


lib.msakit_read_memory.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                   ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.c_void_p, ctypes.POINTER(Error)]
lib.msakit_error_clear.argtypes = [ctypes.POINTER(Error)]
err = Error()
status = lib.msakit_read_memory(b"", 0, b"empty", None, ctypes.byref(msa), None,
                                ctypes.byref(err))
if status == 0 or err.number != 6 or not err.text.startswith(b"\n ERROR6: "):
    sys.exit(f"an empty input gave status {status}, number {err.number}, text {err.text!r}")
lib.msakit_error_clear(ctypes.byref(err))
print(f"ctypes alone ok: msakit {version}")
