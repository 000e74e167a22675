// Stands for the host boundary.
#pragma once
