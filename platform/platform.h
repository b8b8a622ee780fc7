// The platform layer: what stands in for the class library and the operating system.
#pragma once

#include "platform/codepage.h"   // code page 437 to UTF-8, glyph table
#include "platform/dostime.h"    // DOS date-times to and from calendar times
#include "platform/dynlib.h"     // loading libraries, looking up their exports, freeing them
#include "platform/exception.h"  // Exception and the framework errors, Format
#include "platform/filesystem.h" // existence, directories, modes, times, drives, labels
#include "platform/host.h"       // message boxes, dialogs, process messages, cursor
#include "platform/stream.h"     // TStream, THandleStream, TFileStream, TMemoryStream
