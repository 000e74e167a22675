// Stands for an admin tool's header.
#pragma once
