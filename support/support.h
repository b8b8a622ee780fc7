// The support library: object lists, buffered streams, path and name utilities.
#pragma once
