// Stands for a host's file.
#pragma once
