// The extraction engine.
#pragma once

#include "unzip/bytecut.h"     // byte-cut sets NAME.001, NAME.002... read as one archive
#include "unzip/component.h"   // TZipExtractor: settings, events, exceptions, opening, UnZip
#include "unzip/context.h"     // TUnZipContext: input chunks, bit readers, output buffer
#include "unzip/crc32.h"       // CRCTable, UpdateCRC32: the CRC-32 of the ZIP format
#include "unzip/decoders.h"    // Inflate, Explode, UnShrink, UnReduce: one per compression method
#include "unzip/decodetable.h" // BuildDecodeTable, FreeDecodeTables: prefix-code lookup tables
#include "unzip/layout.h"      // record layouts: signatures, fixed sizes, field offsets
#include "unzip/messages.h"    // the component's numbered message texts
#include "unzip/records.h"     // TZipHeaderInfo, TEndCentral, TSortedZip, SanitizeDosDateTime
#include "unzip/wildcard.h"    // WildcardMatch, MatchPattern: entry selection by pattern
