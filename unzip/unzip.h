// The extraction engine.
#pragma once
