// Visibility markers shared by every library: classes of the shared class
// libraries are exported; a plug-in exports only its plain "C" functions.
#pragma once

#define KV_API __attribute__((visibility("default")))
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
