// The project's JSON layer: value tree, reader, typed readers and writers.
#pragma once

#include "platform/json/error.h"
#include "platform/json/read.h"
#include "platform/json/reader.h"
#include "platform/json/utf8.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
