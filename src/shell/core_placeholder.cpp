// logic
