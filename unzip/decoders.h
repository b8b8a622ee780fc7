// The decoders of the compression methods; each decodes one whole entry through the context.
#pragma once

struct TUnZipContext;

void Inflate(TUnZipContext& C);  // method 8, inflate.cpp
void Explode(TUnZipContext& C);  // method 6, explode.cpp
void UnShrink(TUnZipContext& C); // method 1, unshrink.cpp
void UnReduce(TUnZipContext& C); // methods 2 to 5, unreduce.cpp
