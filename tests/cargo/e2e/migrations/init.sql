no underscore: not a migration
