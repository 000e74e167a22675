// Stands for a header of the logging library.
#pragma once
