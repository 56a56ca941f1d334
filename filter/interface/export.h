// The one export macro.  Everything else in the library is hidden; on
// Windows the module-definition file names the exports instead.
#ifndef MACWP_HOST_EXPORT_H
#define MACWP_HOST_EXPORT_H

#if defined(_WIN32)
#define KF_EXPORT extern "C"
#else
#define KF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#endif
