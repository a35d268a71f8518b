// The package-bytes builder, shared with the sample map generator.
#pragma once

#include "package_builder/package_builder.h"
#include "package_builder/table_builder.h"
#include "package_builder/umod_builder.h"
