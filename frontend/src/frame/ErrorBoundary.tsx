import { Button, Stack, Text } from "@mantine/core";
import { Component, type ErrorInfo, type ReactNode } from "react";

type State = { failed: boolean };

/** Replaces a view that fails while drawn; "Try again" draws it afresh. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("a view failed while drawn:", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <Stack
        align="center"
        justify="center"
        gap="md"
        className="brevalo-failure"
        role="alert"
      >
        <Text size="xl" fw={600}>
          Something went wrong!
        </Text>
        <Button
          variant="light"
          onClick={() => this.setState({ failed: false })}
        >
          Try again
        </Button>
      </Stack>
    );
  }
}
