# Host graphics: libchafa and zlib (for the gzip-compressed console font)
# are opened with dlopen only when a picture is shown, so the catalog neither
# links nor loads them; dlopen itself comes with ${CMAKE_DL_LIBS}.
