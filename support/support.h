// The support library: object lists, buffered streams, path and name utilities.
#pragma once

#include "support/bufferstream.h" // TS_BufferStream, TLFNFileStream: block-buffered streams
#include "support/objectlist.h"   // TObjectList, TSortedObjectList, class registry, streaming
#include "support/paths.h"        // Min64/Max64, percentages, slashes, buffers, directories
