"""The texts the plugin writes and the game function it detours, as the
tests expect to find them."""

DEFAULT_KICK_MESSAGE = "Playing with a familyshared account is not allowed!"
KEY_WARNING = "Please check your config for a valid API Key"
DOWN_WARNING = "API Limit reached(100.000 per 24h) / Steam API down"
START_NEW_SHOOTER_PLAYER = "AShooterGameMode.StartNewShooterPlayer"
